# Shared start of the shared-object checks (check_abi.sh, java/check_exports.sh),
# sourced with `me` (the checker's name for its messages) and `so` (the file) set.
# Reads the dynamic symbol table into `syms` and the dynamic section into `dyn`
# with READELF (default readelf; a cross toolchain's for a foreign target), and
# defines fail(), which prints a finding and makes `status` 1. Exits 2 when the
# file cannot be read.
readelf=${READELF:-readelf}
status=0
fail() {
  echo "$me: $*" >&2
  status=1
}

[ -f "$so" ] || { echo "$me: no such file: $so" >&2; exit 2; }
syms=$("$readelf" --dyn-syms -W "$so") || { echo "$me: $readelf --dyn-syms failed" >&2; exit 2; }
dyn=$("$readelf" -d "$so") || { echo "$me: $readelf -d failed" >&2; exit 2; }
