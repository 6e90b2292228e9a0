# Sourced by the vm/ scripts: where the kernel and the initramfs are kept.
# VM_CACHE moves the cache (default build-ci/vm in the tree, which git
# ignores); nothing here is ever installed on the host.
vm_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
vm_cache=${VM_CACHE:-$vm_root/build-ci/vm}

# The kernel package that linux-image-amd64 depends on, e.g.
# linux-image-6.1.0-59-amd64, and its release, 6.1.0-59-amd64.
vm_kernel_package() {
  apt-cache depends linux-image-amd64 2>/dev/null |
    awk '$1 == "Depends:" && $2 ~ /^linux-image-[0-9]/ { print $2; exit }'
}

vm_fail() {
  echo "vm: $*" >&2
  exit 1
}
