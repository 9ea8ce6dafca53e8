#!/usr/bin/env bash
# marlconv in a real terminal at 80x25 on a group of one tape and two programs, one of them
# on a tape that has no record and with numbers stored one character wide: the Select Group
# window starts at C:\ and MASTER (drive C being the test directory), the reconciliation
# panel names the tape it generated, "Press any Key to Continue" takes one key, the final
# panel stays two seconds, the screen is cleared and the exit code is 0. The files are
# checked afterwards: numbers four wide, a GENERATED tape, both indexes made.
source "$(dirname "$0")/lib.sh"

[ -x "$MARLCONV_BIN" ] || e2e_fail "MARLCONV_BIN is not an executable: $MARLCONV_BIN"
command -v python3 >/dev/null || e2e_fail "python3 is needed to write the group's files"

# The group's data files, byte for byte: slot 0 is the header (free chain empty, record
# size), then the records. Tape 1 exists; programs 1/1 and 2/5, numbers unnormalised.
python3 - "$E2E_TMP" <<'EOF' || e2e_fail "could not write the group"
import struct, sys
d = sys.argv[1]

def short(text, cap):
    b = text.encode("ascii")
    return bytes([len(b)]) + b + bytes(cap - len(b))

def data_file(path, size, records):
    with open(path, "wb") as f:
        f.write((struct.pack("<iiiH", -1, 0, 0, size)).ljust(size, b"\0"))
        for r in records:
            f.write(r.ljust(size, b"\0"))

def tape(number, brand):
    return bytes(4) + short(number, 4) + short(brand, 10)

def program(tape_number, program_number, title):
    r = bytearray(bytes(4) + short(tape_number, 4) + short(program_number, 4))
    r = r.ljust(27, b"\0") + short(title, 30)
    return bytes(r)

data_file(d + "/MASTER.TDT", 100, [tape("1", "Sony")])
data_file(d + "/MASTER.PDT", 496, [program("1", "1", "Kept"), program("2", "5", "Orphan")])
EOF

e2e_start "$E2E_TMP" env MARLOVA_DRIVE_C="$E2E_TMP" "$MARLCONV_BIN"

e2e_wait_for "Select Group"
case "$(e2e_row 13)" in *"Path: C:\\"*) ;; *) e2e_fail "the path field does not start at C:\\" ;; esac
case "$(e2e_row 15)" in *"Group Name: MASTER"*) ;; *) e2e_fail "the name field does not hold MASTER" ;; esac
e2e_expect_row 1 ""  # no title
e2e_expect_row 2 ""  # no menu bar

e2e_keys Enter Enter
e2e_wait_for "Press any Key to Continue"
e2e_expect_screen_has "Reconciling Program and Tape files"
case "$(e2e_row 12)" in
  *"Tape number    2 has been generated"*) ;;
  *) e2e_fail "row 12 does not name the generated tape" ;;
esac
e2e_keys Space
e2e_wait_for "Your files are now rebuilt for version 1.1"
e2e_wait_gone "Your files are now rebuilt for version 1.1" 10

status="$(e2e_settled_exit)" || e2e_fail "marlconv did not end"
[ "$status" = 0 ] || e2e_fail "exit status $status, expected 0"
[ -z "$(e2e_screen | tr -d ' \n')" ] || e2e_fail "the screen was not cleared"

python3 - "$E2E_TMP" <<'EOF' || e2e_fail "the converted files are not as expected"
import os, struct, sys
d = sys.argv[1]

def records(path, size):
    data = open(path, "rb").read()
    return [data[i:i + size] for i in range(size, len(data), size)]

def short(record, offset):
    return record[offset + 1:offset + 1 + record[offset]].decode("ascii")

tapes = records(d + "/MASTER.TDT", 100)
programs = records(d + "/MASTER.PDT", 496)
assert [short(t, 4) for t in tapes] == ["   1", "   2"], [short(t, 4) for t in tapes]
assert [short(t, 9) for t in tapes] == ["Sony", "GENERATED"]
assert [(short(p, 4), short(p, 9)) for p in programs] == [("   1", "   1"), ("   2", "   5")]
assert [short(p, 27) for p in programs] == ["Kept", "Orphan"]
for name, page in (("MASTER.TIX", 4 * 86 + 779), ("MASTER.PIX", 8 * 86 + 779)):
    header = open(d + "/" + name, "rb").read(14)
    assert struct.unpack("<iiiH", header)[2:] == (1, page), (name, header)
EOF
e2e_group_sound "$E2E_TMP/MASTER"

e2e_pass
