// Injected faults of reads, seeks, closes, name operations and opens over
// the whole engine workload (see fault_injection_test.cpp for the promise).
#include "fault_case.h"

namespace {

const FaultCase cases[] = {
    {"read: read fault", DOS_FAULT_READ, DOSERR_READ_FAULT, false, 0, 24},
    {"read: read fault from then on", DOS_FAULT_READ, DOSERR_READ_FAULT, true, 0, 12},
    {"seek: general failure", DOS_FAULT_SEEK, DOSERR_GENERAL_FAILURE, false, 0, 20},
    {"close: write fault", DOS_FAULT_CLOSE, DOSERR_WRITE_FAULT, false, 0, 30},
    {"name: access denied", DOS_FAULT_NAME, DOSERR_ACCESS_DENIED, false, 0, 30},
    {"open: sharing violation", DOS_FAULT_OPEN, DOSERR_SHARING_VIOLATION, false, 0, 30},
    {"open: not ready from then on", DOS_FAULT_OPEN, DOSERR_NOT_READY, true, 0, 30},
};

TEST_P(FaultInjection, EveryReportedSuccessSurvives) { run_case(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Io, FaultInjection, ::testing::ValuesIn(cases), fault_case_name);

}  // namespace
