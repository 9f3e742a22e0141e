#!/usr/bin/env bash
# Tests the TextMate grammar (editors/vscode/syntaxes) against the sample files in editors/tests
# with vscode-tmgrammar-test. Exits with 77 (a skipped test) when Node.js or the tool is missing:
# `scripts/install-deps.sh --editors` installs both.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tool="$root/editors/.tools/node_modules/.bin/vscode-tmgrammar-test"
if ! command -v node >/dev/null 2>&1; then
  echo "SKIPPED: Node.js is not installed (scripts/install-deps.sh --editors installs it)"
  exit 77
fi
if [ ! -x "$tool" ]; then
  if command -v vscode-tmgrammar-test >/dev/null 2>&1; then
    tool="$(command -v vscode-tmgrammar-test)"
  else
    echo "SKIPPED: vscode-tmgrammar-test is not installed (scripts/install-deps.sh --editors installs it)"
    exit 77
  fi
fi
cd "$root/editors"
"$tool" -g vscode/syntaxes/kestrel.tmLanguage.json 'tests/*.kst'
