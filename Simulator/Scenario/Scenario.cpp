// Scenario files: see Scenario.h.
