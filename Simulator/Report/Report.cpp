// Reports: see Report.h.
