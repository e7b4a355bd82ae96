// The Wi-Fi extension test service: publishes the service under the device root
// (DEVICE_ROOT) and prints every call it receives as "service: <call>".
#include "wifiextif/testing/test_service.h"

int main() { return wifiextif::testing::RunTestService(/*echo=*/true); }
