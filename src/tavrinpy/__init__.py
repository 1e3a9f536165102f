"""tavrinpy: build optimization models term by term or array by array, solve them, read results."""

from tavrinpy._tvr import TVR

__all__ = ["TVR"]
