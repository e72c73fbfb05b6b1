// lockout repair: a sound database from whatever is still readable, the old
// pair kept beside it.
#include "commands.h"
#include "database.h"
#include "directory_lock.h"
#include "replace.h"
#include "report.h"
#include "salvage.h"

namespace lockout {
namespace {

// Reads what there is of each live file: a missing or unreadable file gives
// no bytes, and says so.
Bytes readable_part(const std::string& path, std::string& trouble_seen) {
  Bytes bytes;
  if (!file_exists(path)) return bytes;
  if (std::string why = read_file_bytes(path, bytes); !why.empty()) {
    trouble_seen += "; " + why;
    bytes.clear();
  }
  return bytes;
}

// The old files as VPLOKOUT.DAT.bak and VPLOKOUT.NDX.bak, copied from the
// bytes read, so the live names are never missing.
std::string keep_old_pair(const DatabaseNames& names, const Bytes& data, const Bytes& index) {
  for (const auto& [live, bytes] : {std::pair{&names.data.live, &data}, std::pair{&names.index.live, &index}}) {
    if (!file_exists(*live)) continue;
    if (std::string why = keep_copy(*live, *bytes, *live + ".bak"); !why.empty())
      return why + "; nothing was changed";
  }
  return "";
}

std::string salvage_report(const Salvage& salvage, std::size_t kept, const DatabaseNames& names) {
  std::string report = "repaired: kept " + std::to_string(kept) + (kept == 1 ? " name" : " names");
  if (salvage.from_index > 0) report += " (" + std::to_string(salvage.from_index) + " of them from the index alone)";
  report += ", dropped " + std::to_string(salvage.dropped) + "; the old files are " + names.data.live +
            ".bak and " + names.index.live + ".bak";
  return report;
}

}  // namespace

int command_repair(const Operands&) {
  DatabaseLock lock;
  const DatabaseNames names = database_names();
  if (std::string why = live_files_fault(names); !why.empty()) return trouble(why);
  if (std::string why = lock.take(true); !why.empty()) return trouble(why);
  if (!file_exists(names.data.live) && !file_exists(names.index.live)) return trouble(no_database_text());
  // An interrupted update that can be finished gives the better start; one
  // that cannot is left for the next command to discard.
  Leftover leftover;
  if (recover_interrupted(names, leftover).empty() && leftover == Leftover::kFinished)
    say("finished an update that was interrupted");

  std::string unreadable;
  const Bytes data = readable_part(names.data.live, unreadable);
  const Bytes index = readable_part(names.index.live, unreadable);
  if (!unreadable.empty()) say("read nothing of" + unreadable.substr(1));
  Salvage salvage;
  salvage_names(data, index, salvage);
  const std::size_t kept = salvage.records.size();
  const Database rebuilt = Database::of_records(salvage.order != 0 ? salvage.order : kDefaultOrder,
                                                salvage.recsize, std::move(salvage.records));
  KeyedFiles files;
  if (std::string why = rebuilt.build(files); !why.empty()) return trouble(why + "; nothing was changed");
  if (std::string why = keep_old_pair(names, data, index); !why.empty()) return trouble(why);
  if (std::string why = replace_database(names, files); !why.empty()) return trouble(why);
  say(salvage_report(salvage, kept, names));
  return kExitOk;
}

}  // namespace lockout
