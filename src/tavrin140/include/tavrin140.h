/*
 * tavrin140: the solver library behind tavrinpy.
 *
 * Conventions of every call:
 * - Handles (TVRenv, TVRmodel, TVRbatch) are opaque. Every call checks its handle against the
 *   registry of live handles first: a NULL, freed or unknown handle gives a non-zero status
 *   (or a NULL / negative result for calls without a status) and never touches memory.
 * - Status: 0 for success, otherwise one of the TVR_ERROR_... codes. The text of the last failure
 *   is read with TVRgeterrormsg (environment calls) or TVRgetmerrormsg (model calls); failures on
 *   a NULL or unknown handle leave their text where both functions return it for such a handle.
 * - Text in: NUL-terminated UTF-8, only read during the call. Text out: owned by the library and
 *   valid until the next call on the same handle, except where a function says the caller frees it
 *   with TVRfree.
 * - Arrays: indices int, values double; TVRX... calls take 64-bit counts and starts. Sizes are
 *   given in brackets, e.g. ind[numnz]. Data of variable size is read in two calls: first with
 *   NULL arrays to learn the counts, then with arrays of that size.
 * - Model changes are queued until TVRupdatemodel (see there for the numbering rules).
 * - Nothing here writes to stdout unless the parameters OutputFlag and LogToConsole are on.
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
TVR_API int TVRnewmodel(TVRenv *env, TVRmodel **modelP, const char *Pname, int numvars, double *obj,
                        double *lb, double *ub, char *vtype, char **varnames);
/* Frees a model and its environment. */
TVR_API int TVRfreemodel(TVRmodel *model);
/* The model's own environment; NULL for a NULL or unknown model. */
TVR_API TVRenv *TVRgetenv(TVRmodel *model);
/* Last error text of a model; never NULL, also for a NULL or unknown handle. */
TVR_API const char *TVRgetmerrormsg(TVRmodel *model);

/* Routes the log of the model's environment (TVRmsg on TVRgetenv(model), and the library's own
   output) to cb, called on the calling thread with the NUL-terminated text; NULL cb removes it. */
TVR_API int TVRsetlogcallbackfunc(TVRmodel *model, int (*cb)(char *msg, void *usrdata), void *usrdata);

/* ---- adding elements (queued until TVRupdatemodel) ---- */

/* One variable with column entries vind/vval[numnz] in existing (addressable) rows; vind/vval may be
   NULL when numnz is 0; varname may be NULL. */
TVR_API int TVRaddvar(TVRmodel *model, int numnz, int *vind, double *vval, double obj, double lb, double ub,
                      char vtype, const char *varname);
/* numvars variables; the entries of variable j are vind/vval[vbeg[j] .. vbeg[j+1]) (the last ends at
   numnz). Every array may be NULL (column arrays only when numnz is 0) for the defaults of
   TVRnewmodel. All or nothing: a refused call adds nothing. */
TVR_API int TVRaddvars(TVRmodel *model, int numvars, int numnz, int *vbeg, int *vind, double *vval, double *obj,
                       double *lb, double *ub, char *vtype, char **varnames);

/* ---- batch jobs ---- */

/* Batch jobs are not available in this build: always a non-zero status with a message on env. */
TVR_API int TVRgetbatch(TVRenv *env, const char *batchID, TVRbatch **batchP);
/* The batch's own environment; NULL for a NULL or unknown batch. */
TVR_API TVRenv *TVRgetbatchenv(TVRbatch *batch);
TVR_API int TVRfreebatch(TVRbatch *batch);
/* Batch attributes, names lower-case: flags & 0xf is the type (1 int, 3 string), flags & 0x10 marks
   an attribute that cannot be set. String values stay the library's. */
TVR_API int TVRgetbatchattrflags(TVRbatch *batch, const char *attrname, int *flagsP);
TVR_API int TVRgetbatchintattr(TVRbatch *batch, const char *attrname, int *valueP);
TVR_API int TVRgetbatchstrattr(TVRbatch *batch, const char *attrname, char **valueP);

/* ---- test-only entry points ---- */

/* Set the last error message of an environment or model. */
TVR_API int TVRtestsetenverrormsg(TVRenv *env, const char *msg);
TVR_API int TVRtestsetmodelerrormsg(TVRmodel *model, const char *msg);
/* Fault injection: the nth call from now (1 = the next) of the function named exactly `function`
   fails with status (non-zero) and msg as the owner's last message, before the call does anything.
   Several faults may wait at once. */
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
