// Replaced by the DOS services.
int dos_error = 0;
