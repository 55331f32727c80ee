#pragma once
// Row ids that are never handed out twice.
//
// SQLite gives a new row max(rowid) + 1, so once the newest row is deleted its id comes
// back with the next insert, and whatever still names the old row (a run-sheet item, a
// background, a page's saved choice) quietly finds the new one instead of a missing one.
// AUTOINCREMENT would stop that, but only by rebuilding tables of files already in use,
// whose definitions partly come from the seed library and which older programs must
// keep opening. Instead each file keeps the highest id ever issued per table in a small
// table of its own (`issued_ids`), made when first needed: no rebuild, no new schema
// version, and an older program that opens the file simply never looks at it.
#include <cstdint>
#include <string_view>

#include "util/sqlite.h"

namespace sql {

// The id for the next row of `table` (whose INTEGER PRIMARY KEY column is `id`): above
// every id the table holds and every id ever issued or reserved for it. It is recorded
// at once, so a row whose insert then fails leaves a gap rather than an id issued twice;
// inside a transaction that rolls back, the record goes too (the row never existed).
// `table` is one of the program's own table names, never input.
std::int64_t next_id(Db& db, std::string_view table);

// Never issue ids up to `up_to` for `table`: for ids still named elsewhere that were
// given out before this file kept its record.
void reserve_ids(Db& db, std::string_view table, std::int64_t up_to);

}  // namespace sql
