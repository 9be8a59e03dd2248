// A program that only starts and ends, built as logkel-sim is: what a short run costs before it does anything.
// SPDX-License-Identifier: BSD-2-Clause-Patent
int main() { return 0; }
