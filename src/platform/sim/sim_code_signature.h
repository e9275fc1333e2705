#pragma once

#include <string_view>

// The signer the simulated machine reports for every program it checks,
// unless its setting "installerSigner" ({"name", "thumbprint",
// "rootThumbprint"}) says otherwise. A build for the simulated machine trusts
// the simulated root beside the build's own pins.
namespace sim {

constexpr std::string_view simulatedSignerName = "Sage";
constexpr std::string_view simulatedSignerThumbprint =
    "15f3ef1fb0003cef110d5f12567c2f08bbbcf43cc6c17f7103d55a085f8646dd";
constexpr std::string_view simulatedRootThumbprint =
    "249d833d9d0dfae6df64a1b19f9ab7a634fbb02c6c7bc756ecc1f54d7622a9df";

} // namespace sim
