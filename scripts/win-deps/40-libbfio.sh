# libbfio: the handles through which the libyal libraries read the bytes the program hands them
# (the volumes of disk images, compound files). Built once, used by all of them.
dep_name=libbfio
dep_source=debian:libbfio=20170123-6
source "$(dirname "${BASH_SOURCE[0]}")/libyal.bash"
dep_build() {
  libyal_build "$src" libbfio
}
