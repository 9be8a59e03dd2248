# SPDX-License-Identifier: BSD-2-Clause-Patent
# Run by gtkwave_shot.py: the whole run in view, the window grabbed to the file it names, then out.
gtkwave::/Time/Zoom/Zoom_Best_Fit
gtkwave::/File/Grab_To_File $::env(LOGKEL_GRAB_PNG)
gtkwave::/File/Quit
