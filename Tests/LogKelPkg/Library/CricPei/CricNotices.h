// The two failure notice texts, byte for byte as the serial port must receive them.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef TESTS_LIBRARY_CRIC_PEI_CRIC_NOTICES_H_
#define TESTS_LIBRARY_CRIC_PEI_CRIC_NOTICES_H_

inline constexpr char kKerrinNotice[] =
    "300-IMPORTANT: Unable to log an entry to the Keldane (KEL).\n"
    "Action:  Remove power.  If issue persists, update Kerrin FW. If issue still\n"
    "persists, call Ostrel service.\n";

inline constexpr char kGenericBmcNotice[] =
    "300-IMPORTANT: Unable to log an entry to the Keldane (KEL).\n"
    "Action:  Remove power.  If issue persists, update BMC FW. If issue still\n"
    "persists, contact Support.\n";

inline constexpr char kNoticeFirstLine[] = "300-IMPORTANT: Unable to log an entry to the Keldane (KEL).";

#endif
