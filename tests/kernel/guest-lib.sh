# Shared by the scripts that boot a test guest under qemu (run-guest-test, run-power-cut-test);
# sourced, not run. The caller sets `work` (the folder for the guest's files) and `guest_programs`
# (the programs to pack), then calls prepare_guest; boot_guest then starts the guest.
#
# A guest that cannot be had (qemu, busybox or cpio missing, or no Debian kernel to fetch) makes the
# caller exit 77, which CTest counts as skipped; with CI set in the environment that is a failure
# instead. The guest kernel is cached in QM_GUEST_CACHE (by default
# ~/.cache/qm-interface/guest-kernel). QM_GUEST_ACCEL=tcg or kvm chooses the accelerator; by
# default KVM is used where a probe boot shows that it works, which is remembered in the cache.

guest_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
probe_seconds=20

# Skipped is no pass for CI: a run that cannot reach the kernel there proves nothing, so with CI
# set a skip fails the test and says why.
skip() {
  if [ -n "${CI:-}" ]; then
    echo "FAILED: the guest test cannot run under CI: $*" >&2
    exit 1
  fi
  echo "SKIPPED: $*"
  exit 77
}

# boot ACCEL SECONDS [QEMU OPTIONS...] -- [KERNEL ARGUMENTS...]: the guest's console on standard
# output.
boot() {
  local accel=$1 seconds=$2
  shift 2
  local qemu_options=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    qemu_options+=("$1")
    shift
  done
  [ $# -eq 0 ] || shift
  timeout --kill-after=5 "$seconds" qemu-system-x86_64 -accel "$accel" -cpu max -m 512 \
    -nodefaults -no-user-config -display none -serial stdio -no-reboot "${qemu_options[@]}" \
    -kernel "$kernel/vmlinuz" -initrd "$initramfs" \
    -append "console=ttyS0 quiet loglevel=3 panic=-1 $*" </dev/null
}

# Some hosts offer a /dev/kvm on which the guest kernel hangs or qemu fails, so KVM is used only
# after a probe boot came up with it; the verdict is kept with the kernel.
kvm_works() {
  local verdict="$kernel/kvm-verdict"
  if [ ! -f "$verdict" ]; then
    if boot kvm "$probe_seconds" -- qm.probe 2>/dev/null | grep -q "@@ guest is up"; then
      echo works >"$verdict"
    else
      echo fails >"$verdict"
    fi
  fi
  [ "$(cat "$verdict")" = works ]
}

# Fetches the kernel, packs the initramfs with guest-init and the guest's programs, and chooses
# the accelerator (in `accel`).
prepare_guest() {
  local tool
  for tool in qemu-system-x86_64 busybox cpio ldd "$@"; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps installs it)"
  done

  local cache=${QM_GUEST_CACHE:-${XDG_CACHE_HOME:-${HOME:-$work}/.cache}/qm-interface/guest-kernel}
  kernel=$("$guest_here/fetch-guest-kernel" "$cache") || {
    local status=$?
    [ "$status" -ne 77 ] || skip "no guest kernel can be had"
    exit "$status"
  }

  mkdir -p "$work"
  initramfs="$work/initramfs.cpio"
  "$guest_here/make-guest-initramfs" "$initramfs" "$guest_here/guest-init" "$kernel" "${guest_programs[@]}"

  accel=${QM_GUEST_ACCEL:-}
  if [ -z "$accel" ]; then
    accel=tcg
    if [ -r /dev/kvm ] && [ -w /dev/kvm ] && kvm_works; then
      accel=kvm
    fi
  fi
}
