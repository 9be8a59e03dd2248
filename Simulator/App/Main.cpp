// logkel-sim: runs a scenario on the simulated platform and prints the report.
int main() { return 0; }
