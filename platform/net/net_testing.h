// Test support of the network layer: the certificate authorities an HTTPS peer is checked against.
#pragma once

#include <string>

namespace wce::net {
// Replaces the system's CA bundle by the PEM file at path (empty: the system's again). Checks of
// the chain and the host name stay on.
void SetCaBundle(const std::string& path);
}  // namespace wce::net
