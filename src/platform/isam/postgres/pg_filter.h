// A search's cheaper condition (RecordFilter::any_of) as SQL that the
// server tests on the column "data", so that records that cannot pass are
// never sent.
//
// A Contained without a fold is position(text IN area) > 0 on bytea, the
// area being substring(data FROM offset + 1 FOR length). With a fold, area
// and text are compared as text in LATIN1, one character per byte, after the
// same fold: replace() of each spelled-out byte by its text, then
// translate() of a-z to A-Z. That is the fold byte for byte as long as no
// byte is named twice, no spelled-out text contains a spelled-out byte, and
// (when upper-casing) no spelled-out text contains a small letter a-z. A
// condition the server cannot test exactly is left out, that is taken as
// true: a fold that breaks those rules, a text with a byte 0, a server
// encoding other than UTF8 or LATIN1 (where LATIN1 text may not convert),
// and a record area holding a byte 0 (which text cannot hold). Such records
// are sent, and accept decides, so the answers stay the same.
//
// Every value goes to the server as a bound parameter.
#ifndef BLZ_PLATFORM_ISAM_POSTGRES_PG_FILTER_H_
#define BLZ_PLATFORM_ISAM_POSTGRES_PG_FILTER_H_

#include <string>
#include <vector>

#include "platform/isam/indexed_file.h"
#include "platform/isam/postgres/pg_connection.h"

namespace blz::isam {

// True when the server can compare folded text in this encoding.
bool encoding_folds_exactly(const std::string& server_encoding);

// True when `fold` can be reproduced exactly by replace() and translate().
bool fold_is_exact(const TextFold& fold);

// The condition for `any_of` ("TRUE" when it has none), its values
// appended to `params`, which holds the statement's other parameters
// already. `folds_exactly`: encoding_folds_exactly() of the server.
std::string filter_sql(const std::vector<std::vector<Contained>>& any_of,
                       bool folds_exactly, PgParams* params);

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_POSTGRES_PG_FILTER_H_
