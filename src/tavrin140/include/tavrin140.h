/*
 * tavrin140: the solver library behind tavrinpy.
 *
 * Conventions of every call:
 * - Handles (TVRenv, TVRmodel, TVRbatch) are opaque. Every call checks its handle against the
 *   registry of live handles first: a NULL, freed or unknown handle gives a non-zero status
 *   (or a NULL / negative result for calls without a status) and never touches memory.
 * - Status: 0 for success, otherwise one of the TVR_ERROR_... codes; no C++ exception ever leaves a
 *   call, and a refused call changes nothing. The text of the last failure is read with
 *   TVRgeterrormsg (environment calls) or TVRgetmerrormsg (model calls); failures on a NULL or
 *   unknown handle leave their text (per thread) where both functions return it for such a handle.
 * - Text in: NUL-terminated UTF-8, only read during the call. Text out: owned by the library and
 *   valid until the next call on the same handle, except where a function says the caller frees it
 *   with TVRfree.
 * - Arrays: indices int, values double; TVRX... calls take 64-bit counts and starts. Sizes are
 *   given in brackets, e.g. ind[numnz]. Data of variable size is read in two calls: first with
 *   NULL arrays to learn the counts, then with arrays of that size.
 * - Model changes are queued until TVRupdatemodel (see there for the numbering rules).
 * - Nothing here writes to stdout unless the parameters OutputFlag and LogToConsole are on. The log
 *   callback runs on the thread of the call that logs; the only thread the library starts is the
 *   worker of TVRoptimizeasync, whose log lines reach the callback on that worker.
 */
#ifndef TAVRIN140_H
#define TAVRIN140_H

#include <stddef.h>
#include <stdint.h>

#if defined(TAVRIN140_BUILDING)
#define TVR_API __attribute__((visibility("default")))
#else
#define TVR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TVRenv TVRenv;
typedef struct TVRmodel TVRmodel;
typedef struct TVRbatch TVRbatch;

/* ---- numeric codes (the constants module uses the same values) ---- */
#define TVR_ERROR_OUT_OF_MEMORY 1001
#define TVR_ERROR_NULL_ARGUMENT 1002
#define TVR_ERROR_INVALID_ARGUMENT 1003
#define TVR_ERROR_UNKNOWN_ATTRIBUTE 1004
#define TVR_ERROR_DATA_NOT_AVAILABLE 1005
#define TVR_ERROR_INDEX_OUT_OF_RANGE 1006
#define TVR_ERROR_UNKNOWN_PARAMETER 1007
#define TVR_ERROR_VALUE_OUT_OF_RANGE 1008
#define TVR_ERROR_NO_LICENSE 1009
#define TVR_ERROR_SIZE_LIMIT_EXCEEDED 1010
#define TVR_ERROR_CALLBACK 1011
#define TVR_ERROR_FILE_READ 1012
#define TVR_ERROR_FILE_WRITE 1013
#define TVR_ERROR_NUMERIC 1014
#define TVR_ERROR_IIS_NOT_INFEASIBLE 1015
#define TVR_ERROR_NOT_FOR_MIP 1016
#define TVR_ERROR_OPTIMIZATION_IN_PROGRESS 1017
#define TVR_ERROR_DUPLICATES 1018
#define TVR_ERROR_NODEFILE 1019
#define TVR_ERROR_Q_NOT_PSD 1020
#define TVR_ERROR_QCP_EQUALITY_CONSTRAINT 1021
#define TVR_ERROR_NETWORK 1022
#define TVR_ERROR_JOB_REJECTED 1023
#define TVR_ERROR_NOT_SUPPORTED 1024
#define TVR_ERROR_EXCEED_2B_NONZEROS 1025
#define TVR_ERROR_INVALID_PIECEWISE_OBJ 1026
#define TVR_ERROR_UPDATEMODE_CHANGE 1027
#define TVR_ERROR_MODEL_MODIFICATION 1029
#define TVR_ERROR_TUNE_MODEL_TYPES 1031
#define TVR_ERROR_NOT_IN_MODEL 2001
#define TVR_ERROR_FAILED_TO_CREATE_MODEL 2002
#define TVR_ERROR_INTERNAL 2003

#define TVR_INFINITY 1e100
#define TVR_UNDEFINED 1e101
#define TVR_MAX_STRLEN 512

#define TVR_LESS_EQUAL '<'
#define TVR_GREATER_EQUAL '>'
#define TVR_EQUAL '='
#define TVR_CONTINUOUS 'C'
#define TVR_BINARY 'B'
#define TVR_INTEGER 'I'
#define TVR_SEMICONT 'S'
#define TVR_SEMIINT 'N'

/* optimization status (the Status attribute; a model not yet solved is TVR_LOADED) */
#define TVR_LOADED 1
#define TVR_OPTIMAL 2
#define TVR_INFEASIBLE 3
#define TVR_INF_OR_UNBD 4
#define TVR_UNBOUNDED 5
#define TVR_CUTOFF 6
#define TVR_ITERATION_LIMIT 7
#define TVR_NODE_LIMIT 8
#define TVR_TIME_LIMIT 9
#define TVR_SOLUTION_LIMIT 10
#define TVR_INTERRUPTED 11
#define TVR_NUMERIC 12
#define TVR_SUBOPTIMAL 13
#define TVR_INPROGRESS 14
#define TVR_USER_OBJ_LIMIT 15
#define TVR_WORK_LIMIT 16
#define TVR_MEM_LIMIT 17

#define TVR_SOS_TYPE1 1
#define TVR_SOS_TYPE2 2

/* general-constraint families (the GenConstrType attribute) */
#define TVR_GENCONSTR_MAX 0
#define TVR_GENCONSTR_MIN 1
#define TVR_GENCONSTR_ABS 2
#define TVR_GENCONSTR_AND 3
#define TVR_GENCONSTR_OR 4
#define TVR_GENCONSTR_NORM 5
#define TVR_GENCONSTR_INDICATOR 6
#define TVR_GENCONSTR_PWL 7
#define TVR_GENCONSTR_POLY 8
#define TVR_GENCONSTR_EXP 9
#define TVR_GENCONSTR_EXPA 10
#define TVR_GENCONSTR_LOG 11
#define TVR_GENCONSTR_LOGA 12
#define TVR_GENCONSTR_POW 13
#define TVR_GENCONSTR_LOGISTIC 14
#define TVR_GENCONSTR_SIN 15
#define TVR_GENCONSTR_COS 16
#define TVR_GENCONSTR_TAN 17
#define TVR_GENCONSTR_NL 18

/* expression-tree opcodes (nonlinear constraints and objective) */
#define TVR_OPCODE_CONSTANT 0
#define TVR_OPCODE_VARIABLE 1
#define TVR_OPCODE_PLUS 2
#define TVR_OPCODE_MINUS 3
#define TVR_OPCODE_MULTIPLY 4
#define TVR_OPCODE_DIVIDE 5
#define TVR_OPCODE_UMINUS 6
#define TVR_OPCODE_SQUARE 7
#define TVR_OPCODE_SQRT 8
#define TVR_OPCODE_SIN 9
#define TVR_OPCODE_COS 10
#define TVR_OPCODE_TAN 11
#define TVR_OPCODE_POW 12
#define TVR_OPCODE_EXP 13
#define TVR_OPCODE_LOG 14
#define TVR_OPCODE_LOG2 15
#define TVR_OPCODE_LOG10 16
#define TVR_OPCODE_LOGISTIC 17
#define TVR_OPCODE_TANH 18
#define TVR_OPCODE_SIGNPOW 19

/* attribute data types and object kinds (TVRgetattrinfo) */
#define TVR_TYPE_CHAR 0
#define TVR_TYPE_INT 1
#define TVR_TYPE_DOUBLE 2
#define TVR_TYPE_STRING 3
#define TVR_KIND_MODEL 0
#define TVR_KIND_VAR 1
#define TVR_KIND_CONSTR 2
#define TVR_KIND_SOS 3
#define TVR_KIND_QCONSTR 4
#define TVR_KIND_GENCONSTR 5
#define TVR_KIND_NLCONSTR 6

/* parameter types (TVRgetparamtype) */
#define TVR_PARAM_INT 1
#define TVR_PARAM_DOUBLE 2
#define TVR_PARAM_STRING 3
#define TVR_PARAM_UNKNOWN (-1)

/* ---- environments ---- */

/* A started environment in *envP. logfilename NULL or "" = no log file. On failure *envP may
   still hold an environment whose TVRgeterrormsg explains; free it with TVRfreeenv. */
TVR_API int TVRloadenv(TVRenv **envP, const char *logfilename);
/* An environment that is not started yet: set parameters, then TVRstartenv. */
TVR_API int TVRemptyenv(TVRenv **envP);
TVR_API int TVRstartenv(TVRenv *env);
/* Frees an environment made by TVRloadenv/TVRemptyenv. The environment of a model belongs to the
   model and is left alone (TVRfreemodel frees it). NULL or unknown handles are ignored. */
TVR_API void TVRfreeenv(TVRenv *env);
/* Last error text of an environment; never NULL, also for a NULL or unknown handle. */
TVR_API const char *TVRgeterrormsg(TVRenv *env);

/* Sends msg verbatim to env's log: the log callback (or stdout without one) when OutputFlag and
   LogToConsole are on, and the file named by LogFile when OutputFlag is on. */
TVR_API int TVRmsg(TVRenv *env, const char *msg);

/* ---- parameters (a model's parameters are those of TVRgetenv(model)) ---- */

/* Names are matched without regard to case. */
/* TVR_PARAM_INT, _DOUBLE, _STRING, or TVR_PARAM_UNKNOWN for an unknown name or a bad handle. */
TVR_API int TVRgetparamtype(TVRenv *env, const char *paramname);
/* Number of parameters (-1 for a bad handle) and the name of parameter i, in table order. */
TVR_API int TVRgetnumparams(TVRenv *env);
TVR_API int TVRgetparamname(TVRenv *env, int i, const char **nameP);
/* Setters check type and range (TVR_ERROR_VALUE_OUT_OF_RANGE); TVRsetintparam also sets a double
   parameter. UpdateMode cannot change on a model's environment while the model has queued changes
   (TVR_ERROR_UPDATEMODE_CHANGE). */
TVR_API int TVRsetintparam(TVRenv *env, const char *paramname, int value);
TVR_API int TVRsetdblparam(TVRenv *env, const char *paramname, double value);
TVR_API int TVRsetstrparam(TVRenv *env, const char *paramname, const char *value);
/* Getters require the parameter's own type; text out goes to a caller buffer of TVR_MAX_STRLEN. */
TVR_API int TVRgetintparam(TVRenv *env, const char *paramname, int *valueP);
TVR_API int TVRgetdblparam(TVRenv *env, const char *paramname, double *valueP);
TVR_API int TVRgetstrparam(TVRenv *env, const char *paramname, char *valueP);
/* Value, minimum, maximum and default; every out pointer may be NULL. */
TVR_API int TVRgetintparaminfo(TVRenv *env, const char *paramname, int *valueP, int *minP, int *maxP, int *defP);
TVR_API int TVRgetdblparaminfo(TVRenv *env, const char *paramname, double *valueP, double *minP, double *maxP,
                               double *defP);
TVR_API int TVRgetstrparaminfo(TVRenv *env, const char *paramname, char *valueP, char *defP);
/* Every parameter back to its default. */
TVR_API int TVRresetparams(TVRenv *env);

/* ---- models ---- */

/* A new model in *modelP with its own environment, whose parameters start as a copy of env's.
   Pname may be NULL or "". numvars variables are added at once (applied, not queued); each array
   may be NULL for the defaults obj 0, lb 0, ub TVR_INFINITY, vtype 'C', no name.
   obj/lb/ub/vtype/varnames[numvars]. */
TVR_API int TVRnewmodel(TVRenv *env, TVRmodel **modelP, const char *Pname, int numvars, double *obj, double *lb,
                        double *ub, char *vtype, char **varnames);
/* A model from column-wise data, applied at once: column j has the entries vind/vval[vbeg[j] ..
   vbeg[j] + vlen[j]) (row indices below numconstrs); rows get sense/rhs[numconstrs]. obj, lb, ub,
   vtype, varnames, constrnames may be NULL (defaults as for TVRnewmodel; empty names). objsense 1
   minimize, -1 maximize. */
TVR_API int TVRXloadmodel(TVRenv *env, TVRmodel **modelP, const char *Pname, int numvars, int numconstrs, int objsense,
                          double objcon, double *obj, char *sense, double *rhs, size_t *vbeg, int *vlen, int *vind,
                          double *vval, double *lb, double *ub, char *vtype, char **varnames, char **constrnames);
/* An exact copy, queued changes included, with its own environment whose parameters start as a
   copy of targetenv's (NULL: of the source model's environment). */
TVR_API int TVRcopymodeltoenv(TVRmodel *model, TVRenv *targetenv, TVRmodel **copyP);
/* Discards solution information and what a re-solve starts from (the last basis and incumbent);
   clearall != 0 also clears the MIP start (Start). */
TVR_API int TVRreset(TVRmodel *model, int clearall);
/* Index of the first applied variable (linear constraint) with this name; -1 when there is none. */
TVR_API int TVRgetvarbyname(TVRmodel *model, const char *name, int *indexP);
TVR_API int TVRgetconstrbyname(TVRmodel *model, const char *name, int *indexP);
/* The solution as JSON text in *jsonP, which the caller frees with TVRfree; *jsonP stays NULL on
   failure (TVR_ERROR_DATA_NOT_AVAILABLE without a solution): {"SolutionInfo": {"Status", "Runtime",
   "ObjVal", "ObjBound", "MIPGap", "IterCount", "NodeCount", "SolCount"}, "Vars": [{"VarName", "X",
   "RC"}], "Constrs": [{"ConstrName", "Slack", "Pi"}]}, values that do not exist left out. */
TVR_API int TVRgetjsonsolution(TVRmodel *model, char **jsonP);
TVR_API void TVRfree(void *ptr);
/* Frees a model and its environment. */
TVR_API int TVRfreemodel(TVRmodel *model);
/* The model's own environment; NULL for a NULL or unknown model. */
TVR_API TVRenv *TVRgetenv(TVRmodel *model);
/* Environment num (0..63) for a concurrent solve, or for an objective priority of a multi-objective
   solve: made on first request with a copy of the model's parameters, owned by the model (the same
   handle for the same num); NULL for a bad model or number. The discard calls free them all. */
TVR_API TVRenv *TVRgetconcurrentenv(TVRmodel *model, int num);
TVR_API TVRenv *TVRgetmultiobjenv(TVRmodel *model, int num);
TVR_API int TVRdiscardconcurrentenvs(TVRmodel *model);
TVR_API int TVRdiscardmultiobjenvs(TVRmodel *model);
/* Last error text of a model; never NULL, also for a NULL or unknown handle. */
TVR_API const char *TVRgetmerrormsg(TVRmodel *model);

/* Routes the log of the model's environment (TVRmsg on TVRgetenv(model), and the library's own
   output) to cb, called on the calling thread with the NUL-terminated text; NULL cb removes it. */
TVR_API int TVRsetlogcallbackfunc(TVRmodel *model, int (*cb)(char *msg, void *usrdata), void *usrdata);

/* ---- adding elements (queued until TVRupdatemodel) ---- */

/* One variable with column entries vind/vval[numnz] in existing (addressable) rows; vind/vval may be
   NULL when numnz is 0; varname may be NULL. */
TVR_API int TVRaddvar(TVRmodel *model, int numnz, int *vind, double *vval, double obj, double lb, double ub, char vtype,
                      const char *varname);
/* numvars variables; the entries of variable j are vind/vval[vbeg[j] .. vbeg[j+1]) (the last ends at
   numnz). Every array may be NULL (column arrays only when numnz is 0) for the defaults of
   TVRnewmodel. All or nothing: a refused call adds nothing. */
TVR_API int TVRaddvars(TVRmodel *model, int numvars, int numnz, int *vbeg, int *vind, double *vval, double *obj,
                       double *lb, double *ub, char *vtype, char **varnames);

/* One linear row: cind/cval[numnz] (NULL when numnz is 0), sense '<' '>' '=', constrname NULL or text.
   Terms are stored sorted by column with duplicates summed and zeros dropped (as TVRclean2). */
TVR_API int TVRaddconstr(TVRmodel *model, int numnz, int *cind, double *cval, char sense, double rhs,
                         const char *constrname);
/* numconstrs rows; the terms of row i are cind/cval[cbeg[i] .. cbeg[i+1]) (the last ends at numnz),
   stored as TVRaddconstr stores them; sense/rhs[numconstrs]; constrnames NULL or [numconstrs], each
   NULL or text. Every row is checked before any is added: a refused call adds nothing. */
TVR_API int TVRaddconstrs(TVRmodel *model, int numconstrs, int numnz, int *cbeg, int *cind, double *cval, char *sense,
                          double *rhs, char **constrnames);
/* lower <= terms <= upper. In update mode 1, when both bounds are finite or both beyond 1e25 in
   magnitude, the row becomes terms - r = 0 with a new range variable lower <= r <= upper, made by
   the next update after all other new variables (also when the row is deleted before it). Otherwise a one-sided row, or
   (both bounds finite in update mode 0) a two-sided row '<' upper with the lower side kept for files and the solve. */
TVR_API int TVRaddrangeconstr(TVRmodel *model, int numnz, int *cind, double *cval, double lower, double upper,
                              const char *constrname);
/* Linear terms lind/lval[numlnz] and quadratic terms qrow/qcol/qval[numqnz] (as TVRclean3). */
TVR_API int TVRaddqconstr(TVRmodel *model, int numlnz, int *lind, double *lval, int numqnz, int *qrow, int *qcol,
                          double *qval, char sense, double rhs, const char *constrname);
/* numqconstrs quadratic constraints; constraint i has the linear terms lind/lval[lbeg[i] .. lbeg[i+1])
   (the last ends at numlnz) and the quadratic terms qrow/qcol/qval[qbeg[i] .. qbeg[i+1]) (the last
   ends at numqnz), stored as TVRaddqconstr stores them; sense/rhs[numqconstrs]; constrnames NULL or
   [numqconstrs], each NULL or text. Every constraint is checked before any is added: a refused call
   adds nothing. */
TVR_API int TVRaddqconstrs(TVRmodel *model, int numqconstrs, int numlnz, int *lbeg, int *lind, double *lval, int numqnz,
                           int *qbeg, int *qrow, int *qcol, double *qval, char *sense, double *rhs, char **constrnames);
/* numsos SOS constraints of types[numsos] (TVR_SOS_TYPE1/2); members of s are ind/weight[beg[s] ..
   beg[s+1]) (the last ends at nummembers). A variable may appear once per SOS. */
TVR_API int TVRaddsos(TVRmodel *model, int numsos, int nummembers, int *types, int *beg, int *ind, double *weight);
/* Sets the coefficients of rows cind[k], columns vind[k] to val[k] (0 removes the entry). */
TVR_API int TVRchgcoeffs(TVRmodel *model, int cnt, int *cind, int *vind, double *val);

/* ---- general constraints (queued like every addition) ----
   name may be NULL; variables must be addressable. Getters: every out pointer may be NULL (left
   unwritten); call with NULL arrays first to learn the counts. A getter of another family than
   the constraint's gives TVR_ERROR_INVALID_ARGUMENT. */
/* resvar = max (min) of vars[nvars] and constant */
TVR_API int TVRaddgenconstrMax(TVRmodel *model, const char *name, int resvar, int nvars, const int *vars,
                               double constant);
TVR_API int TVRaddgenconstrMin(TVRmodel *model, const char *name, int resvar, int nvars, const int *vars,
                               double constant);
TVR_API int TVRaddgenconstrAbs(TVRmodel *model, const char *name, int resvar, int argvar);
TVR_API int TVRaddgenconstrAnd(TVRmodel *model, const char *name, int resvar, int nvars, const int *vars);
TVR_API int TVRaddgenconstrOr(TVRmodel *model, const char *name, int resvar, int nvars, const int *vars);
/* which: 0, 1, 2 or >= TVR_INFINITY */
TVR_API int TVRaddgenconstrNorm(TVRmodel *model, const char *name, int resvar, int nvars, const int *vars,
                                double which);
/* binvar = binval implies terms ind/val[nvars] sense rhs (terms stored as by TVRclean2) */
TVR_API int TVRaddgenconstrIndicator(TVRmodel *model, const char *name, int binvar, int binval, int nvars,
                                     const int *ind, const double *val, char sense, double rhs);
/* numconstrs indicator constraints: names NULL or [numconstrs], each NULL or text; constraint i is
   binvar[i] = binval[i] implies the terms ind/val[beg[i] .. beg[i+1]) (the last ends at numnz) sense[i]
   rhs[i]. Every constraint is checked before any is added: a refused call adds nothing. */
TVR_API int TVRaddgenconstrIndicators(TVRmodel *model, int numconstrs, char **names, int *binvar, int *binval,
                                      int numnz, int *beg, int *ind, double *val, char *sense, double *rhs);
/* y = f(x) through the points xpts/ypts[npts], xpts non-decreasing */
TVR_API int TVRaddgenconstrPWL(TVRmodel *model, const char *name, int xvar, int yvar, int npts, const double *xpts,
                               const double *ypts);
/* y = p[0] x^(plen-1) + ... + p[plen-1]. options: NULL or words "Key=value" with the keys FuncPieces,
   FuncPieceError, FuncPieceLength, FuncPieceRatio, FuncNonlinear (as for the functions below). */
TVR_API int TVRaddgenconstrPoly(TVRmodel *model, const char *name, int xvar, int yvar, int plen, const double *p,
                                const char *options);
TVR_API int TVRaddgenconstrExp(TVRmodel *model, const char *name, int xvar, int yvar, const char *options);
/* y = a^x, a > 0 and a != 1 */
TVR_API int TVRaddgenconstrExpA(TVRmodel *model, const char *name, int xvar, int yvar, double a, const char *options);
TVR_API int TVRaddgenconstrLog(TVRmodel *model, const char *name, int xvar, int yvar, const char *options);
/* y = log_a(x), a > 0 and a != 1 */
TVR_API int TVRaddgenconstrLogA(TVRmodel *model, const char *name, int xvar, int yvar, double a, const char *options);
/* y = x^a */
TVR_API int TVRaddgenconstrPow(TVRmodel *model, const char *name, int xvar, int yvar, double a, const char *options);
TVR_API int TVRaddgenconstrLogistic(TVRmodel *model, const char *name, int xvar, int yvar, const char *options);
TVR_API int TVRaddgenconstrSin(TVRmodel *model, const char *name, int xvar, int yvar, const char *options);
TVR_API int TVRaddgenconstrCos(TVRmodel *model, const char *name, int xvar, int yvar, const char *options);
TVR_API int TVRaddgenconstrTan(TVRmodel *model, const char *name, int xvar, int yvar, const char *options);
/* resvar = the expression tree opcode/data/parent[nnodes]: node 0 is the root (parent -1), every
   other node's parent comes before it; variable nodes carry the variable index as data. */
TVR_API int TVRaddgenconstrNL(TVRmodel *model, const char *name, int resvar, int nnodes, const int *opcode,
                              const double *data, const int *parent);

/* numconstrs NL general constraints: names NULL or [numconstrs], each NULL or text; constraint i is
   resvar[i] = the tree of the nodes opcode/data/parent[beg[i] .. beg[i+1]) (the last ends at numnodes),
   parents numbered within the tree. Every constraint is checked before any is added: a refused call
   adds nothing. */
TVR_API int TVRaddgenconstrNLs(TVRmodel *model, int numconstrs, char **names, int *resvar, int numnodes, int *beg,
                               int *opcode, double *data, int *parent);

TVR_API int TVRgetgenconstrMax(TVRmodel *model, int id, int *resvarP, int *nvarsP, int *vars, double *constantP);
TVR_API int TVRgetgenconstrMin(TVRmodel *model, int id, int *resvarP, int *nvarsP, int *vars, double *constantP);
TVR_API int TVRgetgenconstrAbs(TVRmodel *model, int id, int *resvarP, int *argvarP);
TVR_API int TVRgetgenconstrAnd(TVRmodel *model, int id, int *resvarP, int *nvarsP, int *vars);
TVR_API int TVRgetgenconstrOr(TVRmodel *model, int id, int *resvarP, int *nvarsP, int *vars);
TVR_API int TVRgetgenconstrNorm(TVRmodel *model, int id, int *resvarP, int *nvarsP, int *vars, double *whichP);
TVR_API int TVRgetgenconstrIndicator(TVRmodel *model, int id, int *binvarP, int *binvalP, int *nvarsP, int *ind,
                                     double *val, char *senseP, double *rhsP);
TVR_API int TVRgetgenconstrPWL(TVRmodel *model, int id, int *xvarP, int *yvarP, int *nptsP, double *xpts, double *ypts);
TVR_API int TVRgetgenconstrPoly(TVRmodel *model, int id, int *xvarP, int *yvarP, int *plenP, double *p);
TVR_API int TVRgetgenconstrExp(TVRmodel *model, int id, int *xvarP, int *yvarP);
TVR_API int TVRgetgenconstrExpA(TVRmodel *model, int id, int *xvarP, int *yvarP, double *aP);
TVR_API int TVRgetgenconstrLog(TVRmodel *model, int id, int *xvarP, int *yvarP);
TVR_API int TVRgetgenconstrLogA(TVRmodel *model, int id, int *xvarP, int *yvarP, double *aP);
TVR_API int TVRgetgenconstrPow(TVRmodel *model, int id, int *xvarP, int *yvarP, double *aP);
TVR_API int TVRgetgenconstrLogistic(TVRmodel *model, int id, int *xvarP, int *yvarP);
TVR_API int TVRgetgenconstrSin(TVRmodel *model, int id, int *xvarP, int *yvarP);
TVR_API int TVRgetgenconstrCos(TVRmodel *model, int id, int *xvarP, int *yvarP);
TVR_API int TVRgetgenconstrTan(TVRmodel *model, int id, int *xvarP, int *yvarP);
TVR_API int TVRgetgenconstrNL(TVRmodel *model, int id, int *resvarP, int *nnodesP, int *opcode, double *data,
                              int *parent);

/* ---- nonlinear constraints ---- */

/* tree sense rhs, the tree opcode/data/parent[nnodes] as for TVRaddgenconstrNL. */
TVR_API int TVRaddnlconstr(TVRmodel *model, int nnodes, int *opcode, double *data, int *parent, char sense, double rhs,
                           const char *constrname);
/* numconstrs constraints; constraint i is the tree of the nodes opcode/data/parent[beg[i] .. beg[i+1])
   (the last ends at numnodes), parents numbered within the tree; sense/rhs[numconstrs]; constrnames
   NULL or [numconstrs], each NULL or text. Every constraint is checked before any is added: a refused
   call adds nothing. */
TVR_API int TVRaddnlconstrs(TVRmodel *model, int numconstrs, int numnodes, int *beg, int *opcode, double *data,
                            int *parent, char *sense, double *rhs, char **constrnames);
TVR_API int TVRgetnlconstr(TVRmodel *model, int constr, int *nnodesP, int *opcode, double *data, int *parent);

/* ---- objectives (queued until TVRupdatemodel) ---- */

/* Replaces the linear and quadratic objective: coefficients not listed become 0, earlier quadratic
   terms go. sense 0 keeps ModelSense, 1 minimize, -1 maximize. Terms are normalized (TVRclean2/3). */
TVR_API int TVRsetobjective(TVRmodel *model, int sense, double constant, int lnz, int *lind, double *lval, int qnz,
                            int *qrow, int *qcol, double *qval);
/* Objective index of a multi-objective model (0 is the main one; NumObj grows to index+1). */
TVR_API int TVRsetobjectiven(TVRmodel *model, int index, int priority, double weight, double abstol, double reltol,
                             const char *name, double constant, int lnz, int *lind, double *lval);
/* Adds quadratic objective terms (merged with the existing ones); TVRdelq removes them all. */
TVR_API int TVRaddqpterms(TVRmodel *model, int numqnz, int *qrow, int *qcol, double *qval);
TVR_API int TVRdelq(TVRmodel *model);
/* Piecewise-linear objective of one variable through x/y[npoints] (x non-decreasing); replaces the
   variable's linear coefficient. The getter gives 0 points for a variable without one. */
TVR_API int TVRsetpwlobj(TVRmodel *model, int var, int npoints, double *x, double *y);
TVR_API int TVRgetpwlobj(TVRmodel *model, int var, int *npointsP, double *x, double *y);
/* Nonlinear objective term as a tree (as for TVRaddgenconstrNL); the getter gives 0 nodes when there
   is none; deleting a missing one succeeds. */
TVR_API int TVRsetnlobj(TVRmodel *model, int nnodes, int *opcode, double *data, int *parent);
TVR_API int TVRgetnlobj(TVRmodel *model, int *nnodesP, int *opcode, double *data, int *parent);
TVR_API int TVRdelnlobj(TVRmodel *model);

/* ---- deleting elements (queued until TVRupdatemodel) ----
   ind[num] are positions in the numbering before the next update: applied elements, then (update
   mode 1) queued additions; positions are not shifted by deletions queued before. */
TVR_API int TVRdelvars(TVRmodel *model, int num, int *ind);
TVR_API int TVRdelconstrs(TVRmodel *model, int num, int *ind);
TVR_API int TVRdelsos(TVRmodel *model, int num, int *ind);
TVR_API int TVRdelqconstrs(TVRmodel *model, int num, int *ind);
TVR_API int TVRdelgenconstrs(TVRmodel *model, int num, int *ind);
TVR_API int TVRdelnlconstrs(TVRmodel *model, int num, int *ind);

/* ---- update ----
   Applies every queued change. Survivors of each kind keep their relative order and are numbered
   from 0 without gaps; additions follow in append order; range variables follow all other new
   variables. Before the update, calls may name queued elements only in update mode 1 (UpdateMode,
   default 1), at their future positions; reads see the model as of the last update. Deleting a
   variable drops its terms everywhere; a general or nonlinear constraint (or nonlinear objective)
   still using it makes the update fail with nothing changed. */
TVR_API int TVRupdatemodel(TVRmodel *model);

/* ---- term clean functions (no handle) ----
   Normal form in place: sorted by index (by row, then column for triples), duplicates summed, zero
   coefficients dropped; *lenP may drop. The adders store terms in the same form. The checknan forms
   refuse NaN with TVR_ERROR_INVALID_ARGUMENT and leave the arrays as they were. */
TVR_API int TVRclean2(int *lenP, int *ind, double *val);
TVR_API int TVRclean3(int *lenP, int *ind0, int *ind1, double *val);
TVR_API int TVRclean2checknan(int *lenP, int *ind, double *val);
TVR_API int TVRclean3checknan(int *lenP, int *ind0, int *ind1, double *val);

/* ---- reading the model back (as of the last update; NULL arrays: counts only) ---- */

/* Rows start .. start+len-1 in compressed row form: cbeg[len] (relative to the first), cind/cval[*numnzP]
   sorted by column. TVR_ERROR_EXCEED_2B_NONZEROS when the count does not fit an int. */
TVR_API int TVRgetconstrs(TVRmodel *model, int *numnzP, int *cbeg, int *cind, double *cval, int start, int len);
TVR_API int TVRXgetconstrs(TVRmodel *model, size_t *numnzP, size_t *cbeg, int *cind, double *cval, int start, int len);
/* Columns start .. start+len-1 in compressed column form, sorted by row. */
TVR_API int TVRXgetvars(TVRmodel *model, size_t *numnzP, size_t *vbeg, int *vind, double *vval, int start, int len);
/* One coefficient (0 where there is no entry). */
TVR_API int TVRgetcoeff(TVRmodel *model, int constr, int var, double *valP);
/* Linear terms lvarind/lval[*numlnzP] and quadratic terms qrow/qcol/qval[*numqnzP] of one quadratic
   constraint; count pointers may be NULL. */
TVR_API int TVRgetqconstr(TVRmodel *model, int qconstr, int *numlnzP, int *lvarind, double *lval, int *numqnzP,
                          int *qrow, int *qcol, double *qval);
/* SOS constraints start .. start+len-1: sostype[len], beg[len], ind/weight[*nummembersP]. */
TVR_API int TVRgetsos(TVRmodel *model, int *nummembersP, int *sostype, int *beg, int *ind, double *weight, int start,
                      int len);
/* All quadratic objective terms qrow/qcol/qval[*numqnzP] (NumQNZs). */
TVR_API int TVRgetq(TVRmodel *model, int *numqnzP, int *qrow, int *qcol, double *qval);

/* ---- attributes ----
   A catalogue of named attributes (data type, object kind, settable), names matched without regard
   to case. Reads see the model as of the last update; solution and IIS attributes read before a
   solve give TVR_ERROR_DATA_NOT_AVAILABLE. Writes are checked at once (indices may name queued
   elements in update mode 1) and applied by the next update. Char attributes take only their legal
   values (VType: C B I S N; Sense, QCSense: < > =). ObjN, ObjNCon, ObjNPriority, ObjNWeight,
   ObjNRelTol, ObjNAbsTol, ObjNName address the objective that the parameter ObjNumber selects. */

/* Type (TVR_TYPE_...), object kind (TVR_KIND_...) and settable flag of an attribute; each out
   pointer may be NULL. TVR_ERROR_UNKNOWN_ATTRIBUTE for an unknown name. */
TVR_API int TVRgetattrinfo(TVRmodel *model, const char *attrname, int *datatypeP, int *objkindP, int *settableP);
/* Catalogue size (-1 for a bad handle), and the name at position i (library-owned). */
TVR_API int TVRgetnumattributes(TVRmodel *model);
TVR_API int TVRgetattrname(TVRmodel *model, int i, const char **attrnameP);
/* Checks only that the attribute exists: reads are always direct. */
TVR_API int TVRprefetchattr(TVRmodel *model, const char *attrname);

/* Model attributes; text out is library-owned. */
TVR_API int TVRgetintattr(TVRmodel *model, const char *attrname, int *valueP);
TVR_API int TVRgetdblattr(TVRmodel *model, const char *attrname, double *valueP);
TVR_API int TVRgetstrattr(TVRmodel *model, const char *attrname, char **valueP);
TVR_API int TVRsetintattr(TVRmodel *model, const char *attrname, int value);
TVR_API int TVRsetdblattr(TVRmodel *model, const char *attrname, double value);
TVR_API int TVRsetstrattr(TVRmodel *model, const char *attrname, const char *value);

/* One element of the attribute's object kind. */
TVR_API int TVRgetcharattrelement(TVRmodel *model, const char *attrname, int element, char *valueP);
TVR_API int TVRgetintattrelement(TVRmodel *model, const char *attrname, int element, int *valueP);
TVR_API int TVRgetdblattrelement(TVRmodel *model, const char *attrname, int element, double *valueP);
TVR_API int TVRgetstrattrelement(TVRmodel *model, const char *attrname, int element, char **valueP);
TVR_API int TVRsetcharattrelement(TVRmodel *model, const char *attrname, int element, char value);
TVR_API int TVRsetintattrelement(TVRmodel *model, const char *attrname, int element, int value);
TVR_API int TVRsetdblattrelement(TVRmodel *model, const char *attrname, int element, double value);
TVR_API int TVRsetstrattrelement(TVRmodel *model, const char *attrname, int element, const char *value);

/* values[len] for the elements ind[len] (len may be 0); all or nothing. */
TVR_API int TVRgetcharattrlist(TVRmodel *model, const char *attrname, int len, int *ind, char *values);
TVR_API int TVRgetintattrlist(TVRmodel *model, const char *attrname, int len, int *ind, int *values);
TVR_API int TVRgetdblattrlist(TVRmodel *model, const char *attrname, int len, int *ind, double *values);
TVR_API int TVRgetstrattrlist(TVRmodel *model, const char *attrname, int len, int *ind, char **values);
TVR_API int TVRsetcharattrlist(TVRmodel *model, const char *attrname, int len, int *ind, char *values);
TVR_API int TVRsetintattrlist(TVRmodel *model, const char *attrname, int len, int *ind, int *values);
TVR_API int TVRsetdblattrlist(TVRmodel *model, const char *attrname, int len, int *ind, double *values);
TVR_API int TVRsetstrattrlist(TVRmodel *model, const char *attrname, int len, int *ind, char **values);

/* ---- files ----
   The kind of file follows from the name's ending (case ignored). TVRwrite: model files .lp and
   free .mps (the applied model; general and nonlinear constraints, nonlinear, piecewise-linear and
   multiple objectives cannot be written; .mps keeps the names that MPS readers take,
   .lp escapes what LP readers refuse as '~' and two hex digits; a non-zero objective constant is
   the objective coefficient of a column "ObjConstant" fixed at 1; in .lp a two-sided row without
   range variable becomes two rows, the lower side named "<name>_low"), start values .mst, changed
   parameters .prm; the solution as .sol ("# Objective value = v", then "index name value" per
   variable, names as in .mps files) and .json (as TVRgetjsonsolution), TVR_ERROR_DATA_NOT_AVAILABLE without a solution;
   basis .bas after an LP solve (the basis of TVRgetBasisHead: per basic variable, paired in order
   with a nonbasic constraint, "XU var constr" for a <= constraint, else "XL var constr"; "UL var"
   for a variable nonbasic at its upper bound; others at their lower bound are not written),
   otherwise TVR_ERROR_DATA_NOT_AVAILABLE. TVRread: .mst
   (queues Start values of the named variables) and .prm (all settings or none); .bas is not
   supported. Bad paths give TVR_ERROR_FILE_WRITE / TVR_ERROR_FILE_READ with a message. */
TVR_API int TVRwrite(TVRmodel *model, const char *filename);
TVR_API int TVRread(TVRmodel *model, const char *filename);
/* A new model in *modelP, in its own environment whose parameters start as a copy of env's, from a
   model file: free or fixed MPS (.mps) or LP (.lp), either also gzip-compressed (.mps.gz, .lp.gz),
   read with COIN-OR's readers. Names, bounds, integrality (binaries as declared: BV bounds, the
   Binaries section), ranges, objective sense and constant, SOS constraints and quadratic parts
   (MPS: QUADOBJ, QMATRIX, QCMATRIX; LP: [ ... ]) are kept, and what TVRwrite adds for other readers
   is taken out again (the column ObjConstant, the row EmptyRow, the "<name>_low" rows of .lp), so a
   written model reads back as itself. Another name ending gives TVR_ERROR_INVALID_ARGUMENT; a file
   that cannot be read TVR_ERROR_FILE_READ with a message saying why. */
TVR_API int TVRreadmodel(TVRenv *env, const char *filename, TVRmodel **modelP);
/* Non-zero for model files (.lp, .mps) and for files of attribute data (.mst, .bas, .sol, .json). */
TVR_API int TVRismodelfile(const char *filename);
TVR_API int TVRisattrfile(const char *filename);

/* ---- solving ----
   The model as of the last update goes to the engines: linear programs and convex quadratic
   objectives to the simplex engine (CLP); models with integer variables, SOS constraints, general
   constraints or semi-continuous and semi-integer variables (0 or within their bounds) to branch
   and bound (CBC); models whose quadratic objective or constraints are not convex, without
   nonlinear terms, continuous or not, to a spatial branch and bound over CLP relaxations (see
   NonConvex below); other continuous models with quadratic or nonlinear constraints or a nonlinear
   or nonconvex quadratic objective to Ipopt, and integer models with any of those to Bonmin's
   branch and bound over Ipopt. Convex models (the quadratic objective positive semidefinite when
   minimising, negative semidefinite when maximising, each quadratic constraint convex in its sense,
   no nonlinear terms) are solved to a proven optimum, and so are nonconvex quadratic ones by the
   spatial branch and bound (within MIPGap and MIPGapAbs: ObjBound, MIPGap and NodeCount as for
   branch and bound); the others to a local one, with the status TVR_SUBOPTIMAL. Refused with
   TVR_ERROR_NOT_SUPPORTED and a message naming the content: multiple
   objectives with quadratic or nonlinear terms, a semi-continuous or semi-integer variable whose
   range excludes 0 and has no finite bound on its far side, and the general constraints that have
   no equivalent model. A refused solve leaves the last results.
   A solve that ran returns 0 whatever its outcome: the Status attribute tells it.
   Results (until the next update that changes the model, or TVRreset): Status, Runtime, IterCount
   (every simplex iteration: presolved, cleanup after postsolve, crossover; with branch and bound
   the root relaxation's and the search's), BarIterCount (the barrier's iterations; 0 when no
   barrier gave the result), NodeCount, SolCount; with a solution ObjVal, X and Slack (rhs minus row activity; for a
   two-sided row the upper side); ObjBound and MIPGap for models solved by branch and bound; for a linear or quadratic
   program solved to optimality Pi, RC, VBasis (0 basic, -1 at lower bound, -2 at upper bound, -3 superbasic) and CBasis
   (0 basic, -1 at a bound, -2 at the upper side of a two-sided row). Pi and RC are the derivatives of the optimal
   objective, in the model's own sense, with respect to the constraint's right-hand side and to the bound the variable
   sits at: a maximising model has them with the opposite sign of the same model minimised. Parameters read: TimeLimit
   (counted, as Runtime is, from the entry point's start, taking the model from the store included; 0: stops before the
   engine starts), IterationLimit, NodeLimit, SolutionLimit, MIPGap, MIPGapAbs, FeasibilityTol, OptimalityTol,
   IntFeasTol, Seed, OutputFlag and LogToConsole and LogFile (the engine's log lines go where TVRmsg sends text; a solve
   that ran ends its log with the line "Solve ended with Status <name>: objective, bound, gap (or "no solution");
   iterations, nodes (branch and bound), seconds"), LazyConstraints (0 or 1: TVRcblazy; with 1 and a callback the search
   branches without strong branching, whose integral children CBC would take unjudged), NonConvex (how a model not
   proven convex is solved: -1, the default, to a global optimum where its nonlinear part is quadratic, by the spatial
   branch and bound, whose relaxation needs finite bounds of magnitude 1e9 at most, given or implied by the rows, on
   both factors of each product of two variables and on each squared variable whose square is bounded from above, and
   refuses the model otherwise (TVR_ERROR_NOT_SUPPORTED, naming the variable); nonlinear terms still go to the local
   engines. 1: the local engines, TVR_SUBOPTIMAL. 0: refused with TVR_ERROR_Q_NOT_PSD for the objective or a one-sided
   quadratic constraint, TVR_ERROR_QCP_EQUALITY_CONSTRAINT for a two-sided one or a 2-norm general constraint,
   TVR_ERROR_NOT_SUPPORTED for nonlinear terms), PreCrush (0 or 1, default 0; cuts of TVRcbcut apply as given with
   either value: a search whose callback may add them keeps the model's own columns, without integer preprocessing, so
   there is nothing to translate them to), and these (-1, the default, lets the engine choose; other values are
   refused):
   - Method, for linear programs: -1 automatic, 0 primal simplex, 1 dual simplex, 2 barrier with
     crossover. The barrier runs on a thread of its own: a time limit or TVRterminate ends the
     solve within about a second, while the barrier finishes on its own a step that looks at
     neither (ordering or factorizing A A', seconds to minutes where its factor fills densely);
     where one factorization is expected to take longer than TimeLimit, it does not start (the log
     says so) and the solve ends TVR_TIME_LIMIT. Automatic on one thread (Threads 1, or one core) is
     the dual simplex; on more, the dual simplex, the primal simplex (from the slack basis) and, from
     three threads and where the barrier's matrix A A' is sparse (at most a tenth filled) and one
     factorization of it is expected within half a second, the barrier run at once, each on
     its own copy of the problem: the first to prove the model optimal, infeasible or unbounded
     gives the result (its solution, basis and counts; the log names it, "Solved with dual
     simplex" and the like, and holds only its lines) and the others stop. The dual simplex starts
     alone; the others join after its first 1000 iterations or 0.1 seconds, so that an LP it
     solves within that runs as on one thread (and logs no race), and one it does not solve within
     1000 iterations always races. Without such a proof (a limit, a stop) the dual simplex's
     outcome stands. With an IterationLimit the dual simplex runs alone, as on one thread. Limits
     hold for each method; a degenerate model may end at another optimal vertex depending on the
     method that wins. From a start basis
     one simplex runs alone (Re-solves, below). Quadratic objectives always take the primal simplex
     (CLP's reduced gradient), without presolve; where it ends infeasible on rows that can be met,
     the barrier, finished by the reduced gradient (the log says so). The simplex runs perturbed,
     as the clp program runs it.
   - Presolve: 0 off. Linear programs: CLP's presolve with -1 10 passes, 1 5, 2 20 passes (from a
     start basis only with 1 or 2). Branch and bound: integer preprocessing (probing, fixing, tightened
     rows, dropped columns; the solution is mapped back to the model's columns and checked against
     the model) with -1 10 passes as the cbc program, 1 5 passes, 2 10 passes with heavier
     probing; never with SOS constraints or a callback at MIP, MIPSOL or MIPNODE.
   - Cuts (branch and bound): -1 the cbc program's generators (probing, Gomory, knapsack cover,
     clique, mixed-integer rounding, flow cover, two-step MIR, zero-half) at the root and kept in
     the tree where they move the bound, 0 none, 1 at the root only, 2 at every node. None with a
     callback at MIP: progress is reported from tree nodes, which a search with cuts may not need.
   - Heuristics (branch and bound): -1 the cbc program's (feasibility pump, rounding, greedy,
     local search, RINS, coefficient diving), 0 none. None with a callback at MIP, MIPSOL or
     MIPNODE: their own small searches would not be shown to it.
   - Threads: 0 the cores this process may run on, else that many at most. Linear programs: the
     automatic method's race (Method). Branch and bound: CBC's parallel tree search, never with a
     callback (it would be called from several threads). With 0 only a model whose node LPs are
     large (at least 400 rows and 5000 columns after preprocessing) searches on every core, its
     threads taking nodes as they come (the optimum is the same, the tree and counts may differ
     from run to run); the others start on one thread, where a small model's search (rows and
     columns under 500) solves deep nodes as whole sub-trees inside CLP, as the cbc program does
     (CBC does so only on one thread, and never with SOS constraints or a callback at MIP, MIPSOL
     or MIPNODE, which those nodes would not be shown to). Where such a search's tree runs twice
     as long as its root took, and a second at least, it goes on on every core from its incumbent,
     within what is left of the limits ("The search goes on with <n> threads after <s> s on one");
     not with lazy constraints or a solution limit, nor where whole sub-trees of under three
     simplex iterations a node make most of the tree (CBC's threads would spend more to share
     them). Where it may go on so, has no NodeLimit or IterationLimit (the first search to end would
     be the one that the limit stopped, or one that proved its outcome within it, depending on the
     machine's load) and runs past its first 0.1 s, up to three more such searches
     join it, each on its own thread with its own random choices (CLP's perturbation, CBC's and its
     heuristics'), which shape the tree, the last of them also cutting its root for as many rounds
     as the cbc program does and, with Cuts -1, the one before it cutting at its root only, and
     each cutting off by the best incumbent any of them holds: the first to finish gives the outcome and its counts
   ("Raced <n> searches, each with its own random choices: search <k> finished first"), with the best incumbent of them
   all. One due to go on on every core leaves the race (all are due when the first to reach its tree is); once all have,
   the search on every core starts from the best incumbent of them all, its counts added to those of the first to leave.
   A thread count above 1 runs CBC's deterministic mode: for one thread count, the same tree, counts and optimum run
   after run. Re-solves: a linear program starts from a basis, unless LPWarmStart is 0 (default 1) or Method is 2: the
   basis of the last solve, or the one that VBasis and CBasis writes or a basis file give (codes as read; a written
   basis need be neither complete nor optimal). It follows the model's updates: deleted elements drop out, new variables
   come nonbasic at a bound, new constraints basic. With Method -1 the primal simplex runs from a primal feasible basis
   (the objective changed, variables came), else the dual simplex (bounds, right-hand sides changed, constraints came);
   the log names it ("Starting from a basis: dual simplex"). Not from the last solve's basis where half or more of the
   objective coefficients, bounds and right-hand sides in use changed since and it is both primal and dual infeasible in
   over 100 places: the LP then starts from nothing ("The start basis is far from the optimum (<p>% of the LP changed;
   <n> primal and <m> dual infeasibilities): starting from nothing"). On more than one thread, a simplex from a basis
   that is not done within 1000 iterations goes on in the race of the methods, from where it
   stands, beside the others from nothing ("Not optimal after 1000 iterations from the start
   basis: the race goes on from its basis"). A model with integer variables
   starts from the incumbent of its last solve, completed for variables that came since, where it
   still satisfies the model ("Starting from the last solve's incumbent: objective <value>"; never
   with LazyConstraints 1). TVRreset drops both.
   An objective whose coefficients (linear, quadratic, and for an expression the partial derivatives
   where the nonlinear engine starts) are all below 1 in magnitude, or whose largest is 1e8 or
   more (1e4 for models with quadratic constraints, nonlinear parts or integer variables beside a
   quadratic objective, and nonconvex ones), is handed to every engine scaled by the power of ten
   that brings the largest to [1, 10) (the log says so); results, callback values and MIPGapAbs
   are in the model's units, MIPGap is judged relative to the model's objective value. The
   engines' absolute tolerances would otherwise stop short of the optimum or could not be met.
   FeasibilityTol and OptimalityTol default to CLP's own 1e-7. Solves run one at a time per process;
   one started inside a solve callback is refused (TVR_ERROR_OPTIMIZATION_IN_PROGRESS).
   Multiple objectives (NumObj > 1; objective 0 is Obj and ObjCon): the objectives of one priority
   blend by weight into one level; from the highest priority down each level is solved, and later
   levels keep it within f <= z + max(abstol, reltol |z|) when minimising (f >= z - ... when
   maximising), z its optimum including constants, the tolerances the largest of the level's
   ObjNAbsTol and ObjNRelTol. ObjVal is objective 0, ObjNVal the objective that ObjNumber selects;
   Pi, RC, the basis, ObjBound and MIPGap are not available. The limits hold for each level. */
TVR_API int TVRoptimize(TVRmodel *model);
/* Starts the solve on a worker thread and returns at once. Until it is collected, Status reads
   TVR_INPROGRESS and Runtime the time so far; every other attribute read gives
   TVR_ERROR_OPTIMIZATION_IN_PROGRESS, and so does a second solve. The store may be changed
   meanwhile: the solve works on the model as it was at the start. A finished solve is collected by
   TVRsync or by the next attribute read. Freeing the model stops and waits for the solve. */
TVR_API int TVRoptimizeasync(TVRmodel *model);
/* Waits for the solve of TVRoptimizeasync to end and answers its status (0 when nothing runs);
   refused on the solve's own thread. */
TVR_API int TVRsync(TVRmodel *model);
/* Asks the running solve of the model (either kind, or TVRcomputeIIS) to stop; it ends with status
   TVR_INTERRUPTED. A solve runs from the moment its entry point is entered, and a request made
   before its engine has started is kept for it. Callable from any thread (a callback included, but
   not a signal handler: it takes a lock); without a running or pending solve (TVRsolvepending)
   nothing happens, and a later solve is not stopped. */
TVR_API int TVRterminate(TVRmodel *model);
/* Marks a solve of the model as pending (pending 1) until the matching call with pending 0; marks
   nest. Meanwhile a TVRterminate that finds no running solve is kept and stops the next solve of
   the model that starts; it is dropped once no mark is left. For a caller that does work of its
   own between deciding to solve and the solve's entry point (applying pending changes): a stop
   asked meanwhile is not lost. Pending 0 without a mark: TVR_ERROR_INVALID_ARGUMENT; a model being
   freed: TVR_ERROR_OPTIMIZATION_IN_PROGRESS. */
TVR_API int TVRsolvepending(TVRmodel *model, int pending);

/* ---- the basis of the last LP solve ----
   Available after a TVRoptimize of a linear or quadratic program that ended optimal, until the
   next update that changes the model or TVRreset; otherwise TVR_ERROR_DATA_NOT_AVAILABLE (also
   after a MIP or a multi-objective solve), TVR_ERROR_OPTIMIZATION_IN_PROGRESS while a solve runs.
   TVRgetBasisHead fills NumConstrs ints, the basic variable of each basis position: the basic
   variables (columns 0..NumVars-1) in index order, then the basic slacks, the slack of constraint
   i as NumVars + i, in constraint order; never negative. */
TVR_API int TVRgetBasisHead(TVRmodel *model, int *bhead);
/* The near-singular directions of the basis matrix B (NumConstrs x NumConstrs: column k is the
   constraint column of the variable at basis position k, the unit column of its constraint for a
   slack), for its smallest singular value: v1 (indexed by constraint) the unit left singular
   vector, y with y'B close to 0, and v2 (indexed by basis position) the unit right singular
   vector, B v2 close to 0. Each has its entry of largest magnitude positive. Computed densely by
   Jacobi rotations, so refused with TVR_ERROR_SIZE_LIMIT_EXCEEDED beyond 1000 constraints. */
TVR_API int TVRsingularvectors(TVRmodel *model, double *v1, double *v2);

/* An irreducible infeasible subsystem of the model as of the last update, by a deletion filter
   (one feasibility solve per general constraint, row side, finite bound and SOS constraint;
   integrality is kept; general constraints in the equivalent form that TVRoptimize solves, made
   again for each test from the bounds left): IISGenConstr (per general constraint), IISConstr (per
   linear constraint), IISLB, IISUB (per variable), IISSOS and IISMinimal read 1 for its members
   until the next update that changes the model or TVRreset. TimeLimit holds for the filter as a
   whole, the other limits for each test. A limit or TVRterminate during the filter, or a candidate
   whose test fails (the solve's result not trusted, or a function
   constraint left without the bounds its approximation needs), leaves a subsystem that is
   infeasible but maybe not minimal (IISMinimal 0). Objectives are ignored; solution attributes stay
   as they were. Refused: a feasible model (TVR_ERROR_IIS_NOT_INFEASIBLE; the same for one that a
   limit or TVRterminate stops before it is shown infeasible), and the content TVRoptimize
   refuses other than objectives (quadratic and nonlinear constraints, nonlinear general
   constraints, semi-continuous variables), so IISQConstr never has members. TVRterminate reaches
   it as it reaches TVRoptimize. */
TVR_API int TVRcomputeIIS(TVRmodel *model);

/* ---- solve callbacks ----
   The callback registered for a model is called during its solves (on the solving thread: the
   worker of TVRoptimizeasync; the methods of the automatic LP method report through it, one at a
   time, each with its own values) with the model, a cbdata pointer valid only during that call, a
   where code and usrdata. Where codes: 0 polling (the LPs inside branch and bound), 2 simplex (each
   simplex iteration of a linear or quadratic program), 3 MIP (after each node), 4 MIPSOL (a new
   incumbent; with LazyConstraints 1 a candidate, before it becomes one), 5 MIPNODE (a node whose
   relaxation is solved, before it is branched on), 6 message (each engine log line), 7 barrier
   (each barrier iteration), 8 MULTIOBJ (after each step of a multi-objective solve that found a
   solution). A non-zero answer stops the solve, which then fails with
   TVR_ERROR_CALLBACK and leaves Status TVR_INTERRUPTED; TVRterminate may be called from the callback.
   NULL cb removes the callback; it is not copied with the model. */
TVR_API int TVRsetcallbackfunc(TVRmodel *model, int (*cb)(void *model, void *cbdata, int where, void *usrdata),
                               void *usrdata);
/* The same, reporting only the where codes w whose bit (1u << w) is set in wheremask. */
TVR_API int TVRsetcallbackfuncadv(TVRmodel *model, int (*cb)(void *model, void *cbdata, int where, void *usrdata),
                                  void *usrdata, unsigned int wheremask);
/* Type of a what code (TVR_PARAM_INT, _DOUBLE, _STRING) and whether it is an array (one double per
   variable). What codes: 1000 runtime (any where); 1200 iterations and 1201 objective (simplex);
   1300 best objective, 1301 bound, 1302 nodes, 1303 solutions (int) (MIP); 1400 the new solution
   (array), 1401 its objective, 1402 best objective, 1403 bound, 1404 nodes, 1405 solutions (int)
   (MIPSOL); 1500 status of the node relaxation (int, TVR_OPTIMAL when solved), 1501 the relaxation
   (array), 1502 best objective, 1503 bound, 1504 nodes, 1505 solutions (int) (MIPNODE); 1600 the
   log line (string, valid during the call) (message); 1700 iterations (int) (barrier); 1800 steps done, 1801 solutions
   of the last step (int), 1802 its solution (array) (MULTIOBJ). Objectives are in the model's sense; without an
   incumbent the best objective is TVR_INFINITY (minimising) or -TVR_INFINITY (maximising). A what code of another where
   is refused (TVR_ERROR_INVALID_ARGUMENT) with a message that names the what codes of the callback's where. */
TVR_API int TVRgetcbwhatinfo(void *cbdata, int what, int *typeP, int *arrayflagP);
/* Writes the value of what (of the current where) to resultP: one int, one double, one text
   pointer, or NumVars doubles. */
TVR_API int TVRcbget(void *cbdata, int where, int what, void *resultP);
/* Proposes a solution from the callback: one value per variable, TVR_UNDEFINED for one left free.
   At MIPNODE it is taken at once: the given values are fixed, the free variables completed by a
   small bounded search, and a feasible result that improves the incumbent becomes the incumbent;
   *objvalP gets its objective (model's sense), or TVR_INFINITY when no improved solution resulted.
   At MIP and MIPSOL it is stored and tried at the next node of the search (or at its end);
   *objvalP gets TVR_INFINITY. objvalP may be NULL. Refused at any other where. */
TVR_API int TVRcbsolution(void *cbdata, const double *solution, double *objvalP);
/* Adds sum val[k] * x[ind[k]] sense rhs (sense '<', '>' or '='; ind[len], val[len] over the
   model's variables) to the search, valid for the whole of it. TVRcbcut: a cut, only at MIPNODE.
   TVRcblazy: a lazy constraint, at MIPNODE or MIPSOL, only when the solve runs with the parameter
   LazyConstraints 1: the search then judges each candidate solution before it becomes the
   incumbent (at its node while the relaxation is integral, and when the search takes it), reports
   it at MIPSOL, and rejects it when a lazy constraint added so far cuts it off; a rejected
   candidate's node is solved again with the lazy constraints, which every later node holds too.
   Solutions proposed with TVRcbsolution are held to the lazy constraints added so far. A search
   that still gave up part of its tree for a rejected candidate, or whose incumbent a later lazy
   constraint cuts off, runs again with the lazy constraints as rows (the log says so), within
   what is left of its limits; the final solution holds every lazy constraint added (else the
   status is TVR_NUMERIC). */
TVR_API int TVRcbcut(void *cbdata, int len, const int *ind, const double *val, char sense, double rhs);
TVR_API int TVRcblazy(void *cbdata, int len, const int *ind, const double *val, char sense, double rhs);
/* Changes a parameter for the rest of the running solve, not in the model's settings. Branch and
   bound changes TimeLimit, NodeLimit, SolutionLimit, MIPGap and MIPGapAbs from a callback at MIP,
   MIPNODE or MIPSOL; any other parameter or where is refused (TVR_ERROR_INVALID_ARGUMENT), as are an
   unknown name (TVR_ERROR_UNKNOWN_PARAMETER), a parameter of another type and a value out of range. */
TVR_API int TVRcbsetintparam(void *cbdata, const char *paramname, int newvalue);
TVR_API int TVRcbsetdblparam(void *cbdata, const char *paramname, double newvalue);
TVR_API int TVRcbsetstrparam(void *cbdata, const char *paramname, const char *newvalue);
/* Names the exception that the running callback raised (a language binding's text, e.g.
   "ValueError: bad value") before it answers non-zero: the solve then fails with the message
   "The callback raised " and that text instead of the callback's status. */
TVR_API int TVRcbexception(void *cbdata, const char *exception);
/* Moves the solve on to its next phase. The engines run no phase that can be cut short, so a valid
   cbdata is all it checks. */
TVR_API int TVRcbproceed(void *cbdata);
/* Stops step objnum of a multi-objective solve from its callback (the model first; cbdata of this
   model's callback in progress): the steps are the priority levels, highest first. The step in
   progress ends with what it found (or, having found nothing, with the solution of the step
   before) and the next one starts from there; a stopped last step leaves Status TVR_INTERRUPTED.
   A step done already needs no stop (0). Refused: objnum not below NumObj or the number of steps
   (TVR_ERROR_INDEX_OUT_OF_RANGE), a step not started and a solve with one objective
   (TVR_ERROR_INVALID_ARGUMENT). */
TVR_API int TVRcbstoponemultiobj(TVRmodel *model, void *cbdata, int objnum);

/* ---- tuning ----
   TVRtunemodel solves the applied model under a fixed small set of candidate settings (the model's
   own; Method 0, 1, 2; Presolve 0, 2; for a MIP Cuts 0, 2 and Heuristics 0, 1, where the library
   has the parameter), all runs within TuneTimeLimit seconds, and keeps the results ranked: solved
   runs first, then by runtime, then by MIP gap (TuneResultCount). After each run the registered
   callback is called with cbdata NULL and where 0; a non-zero answer stops the tuning
   (TVR_ERROR_CALLBACK). TVRgettuneresult makes the settings of result i the model's parameters;
   TVRwritetunelog writes them as a parameter file. Without results TVR_ERROR_DATA_NOT_AVAILABLE,
   for a bad i TVR_ERROR_INDEX_OUT_OF_RANGE. */
TVR_API int TVRtunemodel(TVRmodel *model);
TVR_API int TVRgettuneresult(TVRmodel *model, int i);
TVR_API int TVRwritetunelog(TVRmodel *model, int i, const char *filename);

/* ---- derived models ----
   Each builds a new independent model (*modelP, freed by the caller with TVRfreemodel) from the
   model as of its last update, in a copy of the model's environment; *modelP stays NULL on failure.
   relax: integrality, SOS and semi-continuity dropped (a semi-continuous lower bound becomes
   min(0, lb)), general constraints removed. fixed: needs a solution with values; integer variables
   fixed at their rounded values, semi-continuous ones at 0 or to their range, SOS members at 0
   fixed where they are 0, SOS dropped: a continuous model (general constraints refused).
   presolve: CLP's presolve of a linear or mixed-integer linear model; the kept variables and
   constraints keep their names (unnamed ones are named C<j> and R<i> after their original
   index), which map them back. dualize: the LP dual of a continuous linear model, with one
   variable per finite side of each constraint and per finite bound (a bound of 0 becomes the
   sense of its dual constraint), one constraint per variable; its optimum equals the primal's.
   feasibility: every objective removed. linearize: each product with a binary factor in the
   quadratic objective and quadratic constraints becomes a variable named "x*y" with exact linear
   rows (the other factor binary or with finite bounds), quadratic constraints linear rows of the
   same name; other products, general and nonlinear constraints are refused
   (TVR_ERROR_NOT_SUPPORTED). singlescenario: refused (TVR_ERROR_NOT_SUPPORTED): models have no
   scenarios.
   TVRconverttofixed makes the model its fixed model in place (refused with queued changes). */
TVR_API int TVRrelaxmodel(TVRmodel *model, TVRmodel **modelP);
TVR_API int TVRfixmodel(TVRmodel *model, TVRmodel **modelP);
TVR_API int TVRpresolvemodel(TVRmodel *model, TVRmodel **modelP);
TVR_API int TVRdualmodel(TVRmodel *model, TVRmodel **modelP);
TVR_API int TVRfeasibility(TVRmodel *model, TVRmodel **modelP);
TVR_API int TVRlinearizemodel(TVRmodel *model, TVRmodel **modelP);
TVR_API int TVRsinglescenariomodel(TVRmodel *model, TVRmodel **modelP);
TVR_API int TVRconverttofixed(TVRmodel *model);
/* Feasibility relaxation in place (refused with queued changes): for each variable j with
   lbpen[j] < TVR_INFINITY a variable that lets its lower bound be violated, the same with ubpen,
   and for each linear constraint i with rhspen[i] < TVR_INFINITY one or two variables for its
   sides; each array may be NULL (nothing of that kind relaxed), penalties must not be negative.
   The new objective: type 0 the sum of penalty * violation, 1 of penalty * violation^2, 2 of
   penalty * (violation > 0) (binary indicators; such violations are at most 1e4).
   minrelax 0: the objective is replaced and *feasobjP is 0. minrelax 1: the relaxation is solved
   (TVR_ERROR_NUMERIC when that solve does not end optimal), the violation is held at its minimum
   and the original objective restored; *feasobjP gets the minimal violation. A linear violation
   objective is held by a constraint (ArtObj), a squared one by bounding each violation at its
   minimising value. Added variables are named ArtL_<name>, ArtU_<name>, ArtN_<name>, ArtP_<name>
   (indicators ArtB_<violation name>). */
TVR_API int TVRfeasrelax(TVRmodel *model, int relaxobjtype, int minrelax, double *lbpen, double *ubpen, double *rhspen,
                         double *feasobjP);

/* Prints the largest bound, constraint and integrality violations of the current solution, each
   with the element where it occurs, and the largest absolute value, to the model's log.
   TVR_ERROR_DATA_NOT_AVAILABLE without a solution. */
TVR_API int TVRprintquality(TVRmodel *model);

/* ---- batch jobs ----
   A batch request is a snapshot of an updated model with at least one tagged element (VTag, CTag,
   QCTag) and its changed parameters, kept in a job store until it is discarded. The store: the
   Redis server of the parameter BatchServer ("host:port" or "redis://host:port", with
   BatchPassword if set), else the local queue in the directory BatchDir (default
   $XDG_DATA_HOME/tavrin140/batch or ~/.local/share/tavrin140/batch), which BatchWorkers threads of
   the submitting process serve (0: only worker programs). Statuses: 1 submitted (also while being
   solved), 2 aborted, 3 failed (BatchErrorCode, BatchErrorMessage), 4 completed. Unknown or
   discarded ids give TVR_ERROR_DATA_NOT_AVAILABLE. Failures of a batch's calls leave their message
   on the batch's environment. */
/* Submits the model; writes the new id (32 hex digits, NUL-terminated) into batchid[512]. */
TVR_API int TVRoptimizebatch(TVRmodel *model, char *batchid);
/* Opens a request by id in env's store; the handle caches its state until TVRupdatebatch. An id
   that store does not hold is refused with a message naming the store (its job directory or server). */
TVR_API int TVRgetbatch(TVRenv *env, const char *batchID, TVRbatch **batchP);
/* The batch's own environment, freed with the batch; NULL for a NULL or unknown batch. */
TVR_API TVRenv *TVRgetbatchenv(TVRbatch *batch);
TVR_API int TVRfreebatch(TVRbatch *batch);
/* Abort a submitted request (stopping its solve); retry a failed or aborted one; discard one's
   data; refresh the cached state. */
TVR_API int TVRabortbatch(TVRbatch *batch);
TVR_API int TVRretrybatch(TVRbatch *batch);
TVR_API int TVRdiscardbatch(TVRbatch *batch);
TVR_API int TVRupdatebatch(TVRbatch *batch);
/* Batch attributes BatchErrorCode, BatchErrorMessage, BatchID, BatchStatus (case ignored): flags
   & 0xf is the type (1 int, 3 string), flags & 0x10 marks an attribute that cannot be set. String
   values stay the library's until the next call on the batch. */
TVR_API int TVRgetbatchattrflags(TVRbatch *batch, const char *attrname, int *flagsP);
TVR_API int TVRgetbatchintattr(TVRbatch *batch, const char *attrname, int *valueP);
TVR_API int TVRgetbatchstrattr(TVRbatch *batch, const char *attrname, char **valueP);
/* Number of batch attributes (-1 for a NULL or unknown env) and the name of the one at index. */
TVR_API int TVRgetnumbatchattributes(TVRenv *env);
TVR_API int TVRgetbatchattrname(TVRenv *env, int index, char **nameP);
/* The solution of a completed request in the form of TVRgetjsonsolution, with only the tagged
   elements (their tags as VTag, CTag) and SolutionInfo even when the solve found no values; the
   caller frees it with TVRfree. Otherwise TVR_ERROR_DATA_NOT_AVAILABLE. */
TVR_API int TVRgetbatchjsonsolution(TVRbatch *batch, char **jsonP);
TVR_API int TVRwritebatchjsonsolution(TVRbatch *batch, const char *filename);
/* Serves env's store in the calling thread: takes and solves requests until *stop becomes non-zero
   (stop may be NULL) or maxjobs (> 0) are taken; with idleseconds 0 it returns when the queue is
   empty, else it looks again after that long. A request whose worker stops renewing its claim for
   10 seconds (killed, stopped) is put back in the queue. *takenP (may be NULL): requests taken. */
TVR_API int TVRbatchworker(TVRenv *env, int maxjobs, double idleseconds, volatile int *stop, int *takenP);

/* ---- test-only entry points ---- */

/* Set the last error message of an environment or model. */
TVR_API int TVRtestsetenverrormsg(TVRenv *env, const char *msg);
TVR_API int TVRtestsetmodelerrormsg(TVRmodel *model, const char *msg);
/* Fault injection: the nth call from now (1 = the next) of the function named exactly `function`
   fails with status (non-zero) and msg as the owner's last message, before the call does anything.
   Several faults may wait at once. Calls without a status (TVRgetenv, TVRfreeenv, TVRgetparamtype,
   TVRgetnumattributes, TVRismodelfile, ...) are journaled but never fail. */
TVR_API int TVRtestinjectfault(const char *function, int nth, int status, const char *msg);
TVR_API void TVRtestclearfaults(void);
/* on != 0: clear the journal and record the name of every call from now on; 0: stop recording. */
TVR_API void TVRtestrecordcalls(int on);
/* The recorded call names, one per line; library-owned until the next TVRtestcalljournal. */
TVR_API const char *TVRtestcalljournal(void);

#ifdef __cplusplus
}
#endif

#endif
