#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Rules of the sources that the compiler cannot see. Prints each line that
# breaks one and exits non-zero; run by the test suite and by CI.
set -u
cd "$(dirname "$0")/.."
failed=0

report() {
    if [ -n "$2" ]; then
        echo "$1:"
        echo "$2"
        failed=1
    fi
}

# No nested event loop: a wait is a co_await on the link, never a loop run
# inside the caller's call. The programs' own loops and the modal dialogs Qt
# runs (message boxes, the connection dialog and its dialer, the about box)
# are the only exec() calls; QSqlQuery::exec runs a statement, not a loop.
loops=$(grep -rnE 'QEventLoop|processEvents|(\.|->)exec\(\)' src --include='*.cpp' --include='*.h' \
    | grep -vE '^src/(main|cli/main|sim/main|Startup)\.cpp:[0-9]+:.*\bapp\.exec\(\)' \
    | grep -vE '^src/ui/MessageBox\.cpp:[0-9]+:.*\bbox\.exec\(\)' \
    | grep -vE '^src/ui/Mirat_Modbus\.cpp:[0-9]+:.*\b(AboutBox|Form2)->exec\(\)' \
    | grep -vE '^src/ui/Config_Unit\.cpp:[0-9]+:.*\bdialer_\.exec\(\)' \
    | grep -vE '^src/store/[A-Za-z]+\.cpp:[0-9]+:.*\b(query|insert|statement|select)->exec\(\)' \
    | grep -vE '^src/[a-z/A-Z_]+\.h:[0-9]+:\s*//')
report "A nested event loop" "$loops"

# A lower layer reaches a higher one only through its include root, which
# holds its own and the lower layers' folders: an include by a relative path
# would slip past it.
relative=$(grep -rnE '^\s*#\s*include\s*"(\.\.?/|/)' src fuzz bench --include='*.cpp' --include='*.h')
report "An include by a relative or absolute path" "$relative"

# Every source file names its licence in its first lines (scripts/spdx.sh adds
# the line).
spdx_required=1
if [ $spdx_required -eq 1 ]; then
    unlicensed=$(bash scripts/spdx.sh --check 2>/dev/null)
    report "A source file without \"SPDX-License-Identifier: GPL-3.0-or-later\" (scripts/spdx.sh adds it)" "$unlicensed"
fi

exit $failed
