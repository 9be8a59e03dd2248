#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""fault_matrix_on_image.py FAULT_MATRIX_TABLE PUBLISHED.md IMAGE: the table the image gives on the emulated
CPU must be the published one, line for line. Exit 77 (skipped) when the image is not built."""
import difflib
import os
import subprocess
import sys

table, published, image = sys.argv[1:4]
if not os.path.isfile(image):
    print(f"fault_matrix_on_image: skipped: no image at {image}")
    sys.exit(77)
got = subprocess.run([table, image], capture_output=True, text=True)
if got.returncode != 0:
    print(got.stderr)
    sys.exit(1)
with open(published) as f:
    want = f.read()
if got.stdout != want:
    sys.stdout.writelines(difflib.unified_diff(want.splitlines(True), got.stdout.splitlines(True), published, image))
    sys.exit(1)
print(f"{image}: the published fault matrix, every cell")
