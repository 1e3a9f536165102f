"""Constants shared by the package and the solver library.

The solver library's C header carries the same codes with the prefix
TVR_ (TVR_ERROR_DATA_NOT_AVAILABLE is TVR.ERROR_DATA_NOT_AVAILABLE), so
the two tables change together.  This module imports nothing of the
package: every other module imports it.
"""


class TVR:
    """Constants of the modelling layer and the solver library."""

    # Senses: one character, the first of which goes to the library.
    LESS_EQUAL = "<"
    GREATER_EQUAL = ">"
    EQUAL = "="

    # Objective senses; 0 is left free to mean "keep the model's sense".
    MINIMIZE = 1
    MAXIMIZE = -1

    # Variable types.
    CONTINUOUS = "C"
    BINARY = "B"
    INTEGER = "I"
    SEMICONT = "S"
    SEMIINT = "N"

    # Doubles at or beyond INFINITY are infinite; UNDEFINED lies above it
    # so that it never reads back as infinity.
    INFINITY = 1e100
    UNDEFINED = 1e101
    MAXINT = 2000000000

    SOS_TYPE1 = 1
    SOS_TYPE2 = 2

    # General-constraint families (the GenConstrType attribute).
    GENCONSTR_MAX = 0
    GENCONSTR_MIN = 1
    GENCONSTR_ABS = 2
    GENCONSTR_AND = 3
    GENCONSTR_OR = 4
    GENCONSTR_NORM = 5
    GENCONSTR_INDICATOR = 6
    GENCONSTR_PWL = 7
    GENCONSTR_POLY = 8
    GENCONSTR_EXP = 9
    GENCONSTR_EXPA = 10
    GENCONSTR_LOG = 11
    GENCONSTR_LOGA = 12
    GENCONSTR_POW = 13
    GENCONSTR_LOGISTIC = 14
    GENCONSTR_SIN = 15
    GENCONSTR_COS = 16
    GENCONSTR_TAN = 17
    GENCONSTR_NL = 18

    # Node codes of nonlinear expression arrays.  Data of a CONSTANT node
    # is its value, of a VARIABLE node a column index.
    OPCODE_CONSTANT = 0
    OPCODE_VARIABLE = 1
    OPCODE_PLUS = 2
    OPCODE_MINUS = 3
    OPCODE_MULTIPLY = 4
    OPCODE_DIVIDE = 5
    OPCODE_UMINUS = 6
    OPCODE_SQUARE = 7
    OPCODE_SQRT = 8
    OPCODE_SIN = 9
    OPCODE_COS = 10
    OPCODE_TAN = 11
    OPCODE_POW = 12
    OPCODE_EXP = 13
    OPCODE_LOG = 14
    OPCODE_LOG2 = 15
    OPCODE_LOG10 = 16
    OPCODE_LOGISTIC = 17
    OPCODE_TANH = 18
    OPCODE_SIGNPOW = 19

    # Status of a batch request (the BatchStatus attribute).
    BATCH_SUBMITTED = 1
    BATCH_ABORTED = 2
    BATCH_FAILED = 3
    BATCH_COMPLETED = 4

    class Status:
        """Optimization status codes (the Status attribute, MIPNODE_STATUS), also
        TVR.<name>: TVR.Status.OPTIMAL is TVR.OPTIMAL.  TVR.Status.name(code) gives a
        code's name: print(TVR.Status.name(model.Status))."""

        LOADED = 1
        OPTIMAL = 2
        INFEASIBLE = 3
        INF_OR_UNBD = 4
        UNBOUNDED = 5
        CUTOFF = 6
        ITERATION_LIMIT = 7
        NODE_LIMIT = 8
        TIME_LIMIT = 9
        SOLUTION_LIMIT = 10
        INTERRUPTED = 11
        NUMERIC = 12
        SUBOPTIMAL = 13
        INPROGRESS = 14
        USER_OBJ_LIMIT = 15
        WORK_LIMIT = 16
        MEM_LIMIT = 17

        @classmethod
        def name(cls, code):
            """The name of a status code: TVR.Status.name(2) is "OPTIMAL"."""
            for name, value in vars(cls).items():
                if name.isupper() and value == code:
                    return name
            raise ValueError(f"{code!r} is no optimization status code")

    class Attr:
        """Names of the solver attributes, for getAttr and setAttr:
        model.getAttr(TVR.Attr.ObjVal).  help(TVR.attr) lists them by object kind."""

    class Param:
        """Names of the parameters, for setParam and getParamInfo:
        model.setParam(TVR.Param.TimeLimit, 60)."""

    class Error:
        """Status codes of the solver library; also TVR.ERROR_<name>."""

        OUT_OF_MEMORY = 1001
        NULL_ARGUMENT = 1002
        INVALID_ARGUMENT = 1003
        UNKNOWN_ATTRIBUTE = 1004
        DATA_NOT_AVAILABLE = 1005
        INDEX_OUT_OF_RANGE = 1006
        UNKNOWN_PARAMETER = 1007
        VALUE_OUT_OF_RANGE = 1008
        NO_LICENSE = 1009
        SIZE_LIMIT_EXCEEDED = 1010
        CALLBACK = 1011
        FILE_READ = 1012
        FILE_WRITE = 1013
        NUMERIC = 1014
        IIS_NOT_INFEASIBLE = 1015
        NOT_FOR_MIP = 1016
        OPTIMIZATION_IN_PROGRESS = 1017
        DUPLICATES = 1018
        NODEFILE = 1019
        Q_NOT_PSD = 1020
        QCP_EQUALITY_CONSTRAINT = 1021
        NETWORK = 1022
        JOB_REJECTED = 1023
        NOT_SUPPORTED = 1024
        EXCEED_2B_NONZEROS = 1025
        INVALID_PIECEWISE_OBJ = 1026
        UPDATEMODE_CHANGE = 1027
        MODEL_MODIFICATION = 1029
        TUNE_MODEL_TYPES = 1031
        NOT_IN_MODEL = 2001
        FAILED_TO_CREATE_MODEL = 2002
        INTERNAL = 2003

    class Callback:
        """Where codes (below 32: a callback registration takes them as
        bits of a 32-bit mask) and what codes for cbGet.  A what code
        that belongs to one where code lies in 1000 + 100 * where."""

        POLLING = 0
        PRESOLVED = 1
        SIMPLEX = 2
        MIP = 3
        MIPSOL = 4
        MIPNODE = 5
        MESSAGE = 6
        BARRIER = 7
        MULTIOBJ = 8
        IIS = 9

        RUNTIME = 1000

        PRE_COLDEL = 1100
        PRE_ROWDEL = 1101

        SPX_ITRCNT = 1200
        SPX_OBJVAL = 1201

        MIP_OBJBST = 1300
        MIP_OBJBND = 1301
        MIP_NODCNT = 1302
        MIP_SOLCNT = 1303

        MIPSOL_SOL = 1400
        MIPSOL_OBJ = 1401
        MIPSOL_OBJBST = 1402
        MIPSOL_OBJBND = 1403
        MIPSOL_NODCNT = 1404
        MIPSOL_SOLCNT = 1405

        MIPNODE_STATUS = 1500
        MIPNODE_REL = 1501
        MIPNODE_OBJBST = 1502
        MIPNODE_OBJBND = 1503
        MIPNODE_NODCNT = 1504
        MIPNODE_SOLCNT = 1505

        MSG_STRING = 1600

        BARRIER_ITRCNT = 1700

        MULTIOBJ_OBJCNT = 1800
        MULTIOBJ_SOLCNT = 1801
        MULTIOBJ_SOL = 1802

    class attr:
        """Solver attributes, read and written by name (case is ignored):
        model.NumVars, var.X, constr.RHS = 1, model.getAttr("X", vars).

        Model:
          NumVars, NumConstrs, NumSOS, NumQConstrs, NumGenConstrs,
          NumNLConstrs, NumNZs, DNumNZs, NumQNZs, NumQCNZs, NumIntVars,
          NumBinVars, NumPWLObjVars, ModelName, ModelSense, ObjCon, IsMIP,
          IsQP, IsQCP, IsNLP, Status, ObjVal, ObjBound, MIPGap, Runtime,
          IterCount, BarIterCount, NodeCount, SolCount, NumObj, ObjNumber, ObjNCon,
          ObjNVal, ScenarioNumber, IISMinimal, TuneResultCount, and the
          coefficient statistics MinCoeff, MaxCoeff, MinBound, MaxBound, MinRHS,
          MaxRHS, MinObjCoeff, MaxObjCoeff, MinQCCoeff, MaxQCCoeff,
          MinQCRHS, MaxQCRHS, MinQObjCoeff, MaxQObjCoeff.
        Variables:
          LB, UB, Obj, VType, VarName, Start, X, RC, VBasis, ObjN,
          IISLB, IISUB.
        Linear constraints:
          Sense, RHS, ConstrName, Pi, Slack, CBasis, IISConstr.
        SOS constraints:
          IISSOS.
        Quadratic constraints:
          QCSense, QCRHS, QCName, QCPi, QCSlack, IISQConstr.
        General constraints:
          GenConstrType, GenConstrName, IISGenConstr.
        Multiple objectives (select one with ObjNumber):
          ObjNPriority, ObjNWeight, ObjNRelTol, ObjNAbsTol, ObjNName.
        Batch requests:
          BatchErrorCode, BatchErrorMessage, BatchID, BatchStatus.

        Solution attributes read before a solve fail with
        TVR.ERROR_DATA_NOT_AVAILABLE.
        """


# Flat spelling of every error and status code, e.g. TVR.ERROR_NOT_IN_MODEL, TVR.OPTIMAL.
for _prefix, _codes in (("ERROR_", TVR.Error), ("", TVR.Status)):
    for _name, _code in vars(_codes).items():
        if _name.isupper():
            setattr(TVR, _prefix + _name, _code)

# The solver library's catalogues, by object kind; tests hold these to the library's own lists.
_ATTRIBUTE_NAMES = """
    NumVars NumConstrs NumSOS NumQConstrs NumGenConstrs NumNLConstrs NumNZs DNumNZs NumQNZs
    NumQCNZs NumIntVars NumBinVars NumPWLObjVars ModelName ModelSense ObjCon IsMIP IsQP IsQCP
    IsNLP Status ObjVal ObjBound MIPGap Runtime IterCount BarIterCount NodeCount SolCount NumObj ObjNCon
    ObjNPriority ObjNWeight ObjNRelTol ObjNAbsTol ObjNName ObjNVal IISMinimal TuneResultCount
    MinCoeff MaxCoeff MinBound MaxBound MinRHS MaxRHS MinObjCoeff MaxObjCoeff MinQCCoeff
    MaxQCCoeff MinQCRHS MaxQCRHS MinQObjCoeff MaxQObjCoeff
    LB UB Obj VType VarName VTag Start X RC VBasis ObjN IISLB IISUB
    Sense RHS ConstrName CTag Pi Slack CBasis IISConstr
    IISSOS
    QCSense QCRHS QCName QCTag QCPi QCSlack IISQConstr
    GenConstrType GenConstrName IISGenConstr
    NLConstrName
    BatchErrorCode BatchErrorMessage BatchID BatchStatus
"""
_PARAMETER_NAMES = """
    UpdateMode OutputFlag LogToConsole LogFile ObjNumber ScenarioNumber TimeLimit IterationLimit
    NodeLimit SolutionLimit MIPGap MIPGapAbs FeasibilityTol OptimalityTol IntFeasTol Method
    Presolve Cuts Heuristics Threads Seed LazyConstraints LPWarmStart NonConvex PreCrush TuneTimeLimit
    BatchDir BatchServer BatchPassword BatchWorkers FuncPieces FuncPieceLength FuncPieceError
"""
for _table, _names in ((TVR.Attr, _ATTRIBUTE_NAMES), (TVR.Param, _PARAMETER_NAMES)):
    for _name in _names.split():
        setattr(_table, _name, _name)
del _prefix, _codes, _name, _code, _table, _names

TVR.INTERNAL = TVR.Error.INTERNAL
