#!/usr/bin/env bash
# The Japanese catalog against the sources: every message the sources pass to Tr or mark N_ has
# its Japanese in po/ja.po (msgcmp), and the catalog is well formed, its %s placeholders those of
# its msgids (msgfmt --check).
set -euo pipefail
source_dir="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$source_dir"
mapfile -t sources < <(grep -rlE --include='*.cpp' --include='*.h' '(Tr|N_)\(' src | sort)
xgettext --keyword=Tr --keyword=N_ --language=C++ --from-code=UTF-8 --omit-header \
  -o "$work/tolven.pot" "${sources[@]}"
msgfmt --check -o /dev/null po/ja.po
# msgcmp names each msgid of the sources that the catalog lacks or leaves untranslated.
msgcmp po/ja.po "$work/tolven.pot" 2>&1 | grep -v 'warning: this message is not used' >&2 || true
msgcmp po/ja.po "$work/tolven.pot" 2>/dev/null
