def linear_terms(expr):
    """The (coefficient, variable) pairs of a LinExpr, in order."""
    return [(expr.getCoeff(i), expr.getVar(i)) for i in range(expr.size())]


def quadratic_terms(expr):
    """The (coefficient, variable, variable) triples of a QuadExpr, in order."""
    return [(expr.getCoeff(i), expr.getVar1(i), expr.getVar2(i)) for i in range(expr.size())]
