# Shared by the project's scripts. Source it; do not run it.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What set-up fetches or makes once: dependency sources, emulator, certificates, Wine prefixes.
cache=${XARJOV_CACHE:-$root/build/cache}

say() { printf -- '-- %s\n' "$*" >&2; }

die() {
    printf 'error: %s\n' "$*" >&2
    exit 1
}

# quietly FAILURE COMMAND...: shows the command's output only when it fails.
quietly() {
    local failure=$1 log status=0
    shift
    log=$(mktemp)
    "$@" >"$log" 2>&1 </dev/null || status=$?
    [ "$status" = 0 ] || tail -n 80 "$log" >&2
    rm -f "$log"
    [ "$status" = 0 ] || die "$failure"
}

# Debian keeps the real loaders here. The "wine" on the PATH always picks the 32-bit one.
wine_folder=/usr/lib/wine
