# libvhdi: VHDX disk images, opened by their path. It needs a newer libbfio than Debian's
# (reads at an offset), so it keeps the copy it bundles, private to it like its other copies.
dep_name=libvhdi
dep_source=debian:libvhdi=20210425-1
source "$(dirname "${BASH_SOURCE[0]}")/libyal.bash"
dep_build() {
  libyal_build "$src" libvhdi
}
