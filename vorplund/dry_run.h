// vorplund --dry-run: the whole run on the real files, with nothing written,
// appended, deleted or locked for writing. The steps run as usual; where a
// step would change a file it asks RunOptions::dry_run and returns in its
// result what it would have done instead, and the file layer refuses every change besides
// (dosfile::refuse_changes), so a step that forgot to ask fails loudly
// rather than writing. The summary after the run says what the real run
// would write.
#pragma once

class Vorplund;

// The summary shown after a dry run that ended with `exit_code`.
void show_dry_run_summary(const Vorplund& run, int exit_code);
