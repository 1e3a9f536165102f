"""The nonlinear function builders, as `from tavrinpy import nlfunc` or `from tavrinpy.nlfunc import sin`."""

from tavrinpy._helpers import cos, exp, log, log2, log10, logistic, signpow, sin, sqrt, square, tan, tanh

__all__ = ["sqrt", "sin", "cos", "tan", "exp", "log", "log2", "log10", "logistic", "tanh", "square", "signpow"]
