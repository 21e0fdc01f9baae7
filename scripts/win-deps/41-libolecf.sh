# libolecf: the summary properties of compound (OLE2) documents, read through the
# program's own libbfio handles. The archive serves only the upstream tarball of this Debian
# version (its Debian part is gone).
dep_name=libolecf
dep_source=debian-orig:libolecf=20181231-2
source "$(dirname "${BASH_SOURCE[0]}")/libyal.bash"
dep_build() {
  libyal_build "$src" libolecf --with-libbfio="$prefix"
}
