# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The GUIDs the Python tools need, read from where the tree declares them, so no tool keeps a copy that
can drift: a module's FILE_GUID from its INF, a PPI's or GUID's value from LogKelPkg.dec. Registry format,
upper case ("98D30B46-406F-3CAB-AA6D-7A826B5659D8")."""
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parents[2]
_FILE_GUID = re.compile(r"^\s*FILE_GUID\s*=\s*([0-9A-Fa-f-]{36})\s*$", re.M)
_DEC_GUID = re.compile(r"^\s*(\w+)\s*=\s*\{\s*0x([0-9a-f]+)\s*,\s*0x([0-9a-f]+)\s*,\s*0x([0-9a-f]+)\s*,\s*\{([^}]*)\}\s*\}",
                       re.M | re.I)


class GuidNotFound(Exception):
    pass


def inf_file_guid(inf):
    """FILE_GUID of the INF at `inf` (a path relative to the tree root)."""
    m = _FILE_GUID.search((ROOT / inf).read_text())
    if not m:
        raise GuidNotFound("%s: no FILE_GUID" % inf)
    return m.group(1).upper()


def dec_guid(name, dec="LogKelPkg/LogKelPkg.dec"):
    """The GUID the DEC declares as `name` (gLogKelPpiGuid)."""
    for m in _DEC_GUID.finditer((ROOT / dec).read_text()):
        if m.group(1) == name:
            tail = [int(b, 16) for b in m.group(5).split(",")]
            if len(tail) != 8:
                break
            return ("%08X-%04X-%04X-%02X%02X-" % (int(m.group(2), 16), int(m.group(3), 16), int(m.group(4), 16),
                                                 tail[0], tail[1]) + "".join("%02X" % b for b in tail[2:]))
    raise GuidNotFound("%s: no GUID %s" % (dec, name))


MODULE_FILE_GUID = inf_file_guid("LogKelPkg/Universal/LogKelEventPei/LogKelEventPei.inf")
PLATFORM_PEIM_FILE_GUID = inf_file_guid("Integration/Ovmf/PlatformPei/LogKelOvmfPlatformPei.inf")
CONSUMER_PEIM_FILE_GUID = inf_file_guid("Integration/Ovmf/ConsumerPei/LogKelOvmfConsumerPei.inf")
NVRAM_ACCESS_PPI_GUID = dec_guid("gNvramAccessPpiGuid")
LOG_KEL_PPI_GUID = dec_guid("gLogKelPpiGuid")
PLATFORM_ERROR_EVENT_GUID = dec_guid("gPlatformErrorEventGuid")
