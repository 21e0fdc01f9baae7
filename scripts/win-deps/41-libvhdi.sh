# libvhdi: VHDX disk images, read through the program's own libbfio handles.
dep_name=libvhdi
dep_source=debian:libvhdi=20210425-1
source "$(dirname "${BASH_SOURCE[0]}")/libyal.bash"
dep_build() {
  libyal_build "$src" libvhdi --with-libbfio="$prefix"
}
