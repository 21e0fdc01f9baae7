# libfsntfs: NTFS volumes of disk images, read through the program's own libbfio handles.
dep_name=libfsntfs
dep_source=debian:libfsntfs=20200921-2
source "$(dirname "${BASH_SOURCE[0]}")/libyal.bash"
dep_build() {
  libyal_build "$src" libfsntfs --with-libbfio="$prefix"
}
