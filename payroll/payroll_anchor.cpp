// Keeps the payroll library non-empty before its first module exists.
