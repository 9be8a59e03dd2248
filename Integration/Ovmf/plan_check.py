# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The shape of `logkel-sim plan --json` that ovmf_run.py reads: every field it uses, with its type and
range, checked before one is used, so a plan from another simulator build (or a broken one) is refused in
one line instead of failing in the middle of packing the run data or after QEMU has booted."""

U16, U32 = 0xFFFF, 0xFFFFFFFF
ACK_MODES = ("never", "after_reads", "after_us")


def _int(value, where, top):
    # bool is an int in Python; a JSON true is not a count.
    if type(value) is not int or not 0 <= value <= top:
        raise ValueError("%s: %r is not a whole number from 0 to %d" % (where, value, top))
    return value


def _type(value, kind, where, what):
    if not isinstance(value, kind):
        raise ValueError("%s: %r is not %s" % (where, value, what))
    return value


def _status(value, where, nullable=False):
    _type(value, dict, where, "a status ({name, value})")
    _type(value.get("name"), str, where + ".name", "a name")
    if not (nullable and value.get("value") is None):
        _int(value.get("value"), where + ".value", U32)


def _hex(value, where, length=None):
    _type(value, str, where, "hex bytes")
    try:
        data = bytes.fromhex(value)
    except ValueError:
        raise ValueError("%s: %r is not hex bytes" % (where, value[:40]))
    if length is not None and len(data) != length:
        raise ValueError("%s: %r is not %d bytes" % (where, value, length))


def _texts(value, where):
    for i, text in enumerate(value if isinstance(value, list) else [value]):
        _type(text, str, "%s[%d]" % (where, i), "a text")


def _expect(expect):
    _type(expect, dict, "expect", "a table")
    if "entry_status" in expect:
        _status(expect["entry_status"], "expect.entry_status")
    if "outcome" in expect:
        _type(expect["outcome"], str, "expect.outcome", "a text")
    for i, status in enumerate(_type(expect.get("send_status", []), list, "expect.send_status", "a list")):
        _status(status, "expect.send_status[%d]" % i, nullable=True)
    if "cric_status" in expect:
        _hex(expect["cric_status"], "expect.cric_status", 2)
    for key in ("screen_contains", "screen_absent", "serial_contains", "debug_contains", "debug_absent",
                "assertion_contains"):
        if key in expect:
            _texts(expect[key], "expect." + key)
    for key in ("assertion_count", "mp_received_count"):
        if key in expect:
            _int(expect[key], "expect." + key, U32)


def checked(plan):
    """plan itself when every field ovmf_run.py reads has the type and range it needs; ValueError naming
    the first one that does not."""
    _type(plan, dict, "plan", "a table")
    for i, status in enumerate(_type(plan.get("statuses"), list, "statuses", "a list")):
        _status(status, "statuses[%d]" % i)
    platform = _type(plan.get("platform"), dict, "platform", "a table")
    for key, value in platform.items():
        _type(value, (bool, int, str), "platform." + key, "a number, a text or true/false")
    _type(platform.get("generic_bmc_notice"), bool, "platform.generic_bmc_notice", "true or false")
    mp = _type(plan.get("mp"), dict, "mp", "a table")
    if mp.get("ack") not in ACK_MODES:
        raise ValueError("mp.ack: %r is not one of %s" % (mp.get("ack"), ", ".join(ACK_MODES)))
    for key in ("ack_after_us", "ack_after_reads", "fail_read_at"):
        _int(mp.get(key), "mp." + key, U32)
    _status(mp.get("fail_read_status"), "mp.fail_read_status")
    for key in ("faults", "nvram"):
        _type(plan.get(key), list, key, "a list")
    _type(_type(plan.get("screen"), dict, "screen", "a table").get("rows"), list, "screen.rows", "a list")
    for i, send in enumerate(_type(plan.get("sends"), list, "sends", "a list")):
        where = "sends[%d]" % i
        _type(send, dict, where, "a table")
        _int(send.get("type"), where + ".type", U16)
        _int(send.get("length"), where + ".length", U16)
        _type(send.get("null_data"), bool, where + ".null_data", "true or false")
        _hex(send.get("buffer"), where + ".buffer")
        if "mp_ack" not in send:
            raise ValueError("%s: no mp_ack" % where)
    _expect(plan.get("expect"))
    statuses = plan["expect"].get("send_status")
    if statuses is not None and len(statuses) != len(plan["sends"]):
        raise ValueError("expect.send_status: %d statuses for %d sends" % (len(statuses), len(plan["sends"])))
    return plan
