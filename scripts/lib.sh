# Shared by scripts/play and scripts/test: package check and the CMake builds.

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

kel_packages() {
    grep -v -e '^#' -e '^$' "$top/scripts/packages"
}

# Installs whatever of the package list is missing (as root), or says how to.
ensure_packages() {
    local missing=()
    local p
    for p in $(kel_packages); do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
}

# build NAME BUILD_TYPE [cmake options...]: configures and builds build/NAME;
# fails if either step fails (also where the caller tests its status).
build() {
    local name=$1 type=$2
    shift 2
    cmake -S "$top" -B "$top/build/$name" -DCMAKE_BUILD_TYPE="$type" "$@" &&
        cmake --build "$top/build/$name" -j "$(nproc)"
}

# build_quietly NAME BUILD_TYPE TARGET...: configures build/NAME and builds
# only the targets given, printing nothing unless a step fails; then it shows
# that step's messages (without the progress lines) and exits.
build_quietly() {
    local name=$1 type=$2 log
    shift 2
    log=$(mktemp)
    if ! cmake -S "$top" -B "$top/build/$name" -DCMAKE_BUILD_TYPE="$type" >"$log" 2>&1 ||
        ! cmake --build "$top/build/$name" -j "$(nproc)" --target "$@" >"$log" 2>&1; then
        grep -v -E '^\[ *[0-9]+%\] ' "$log" >&2 || true
        rm -f "$log"
        echo "The build failed." >&2
        exit 1
    fi
    rm -f "$log"
}
