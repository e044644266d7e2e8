// libpq, loaded when the first PostgreSQL store is asked for rather than
// with the program: most runs never reach a server, and libpq brings some
// twenty libraries (TLS, Kerberos, LDAP) whose loading took most of the
// program's start (about 7 of 11 ms to the first list).
//
// Code of this namespace calls libpq's functions by their own names: each
// name below is a pointer of this namespace to libpq's function of that
// name, which hides the declaration of <libpq-fe.h>. The pointers are set
// by pg_library_ready(), which must have answered true before any of them
// is called.
#ifndef BLZ_PLATFORM_ISAM_POSTGRES_PG_LIBRARY_H_
#define BLZ_PLATFORM_ISAM_POSTGRES_PG_LIBRARY_H_

#include <libpq-fe.h>

#include <string>

// Every libpq function the engine calls.
// clang-format off
#define BLZ_PQ_FUNCTIONS(X)                                                  \
  X(PQclear) X(PQcmdStatus) X(PQcmdTuples) X(PQconnectPoll)                  \
  X(PQconnectStartParams) X(PQconnectionNeedsPassword) X(PQconninfo)         \
  X(PQconninfoFree) X(PQconninfoParse) X(PQconnectionUsedPassword)          \
  X(PQconsumeInput)                                                          \
  X(PQenterPipelineMode) X(PQerrorMessage) X(PQexecParams)                   \
  X(PQexecPrepared) X(PQexitPipelineMode) X(PQfinish) X(PQflush)             \
  X(PQfreemem) X(PQgetResult) X(PQgetisnull) X(PQgetlength) X(PQgetvalue)    \
  X(PQisBusy) X(PQntuples) X(PQparameterStatus) X(PQpipelineSync)            \
  X(PQresultErrorField) X(PQresultErrorMessage) X(PQresultStatus)            \
  X(PQsendPrepare) X(PQsendQueryParams) X(PQsendQueryPrepared)               \
  X(PQserverVersion) X(PQsetErrorVerbosity) X(PQsetNoticeProcessor)          \
  X(PQsetnonblocking) X(PQsocket) X(PQstatus)
// clang-format on

namespace blz::isam {

// `name` is a function's name: parentheses would make it an expression.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define BLZ_PQ_POINTER(name) inline decltype(&::name) name = nullptr;
BLZ_PQ_FUNCTIONS(BLZ_PQ_POINTER)
#undef BLZ_PQ_POINTER

// Loads libpq once and sets the pointers above; true when every one is
// set. Otherwise false, with the reason in German words in `*why`, and
// nothing of libpq may be called.
bool pg_library_ready(std::string* why);

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_POSTGRES_PG_LIBRARY_H_
