#pragma once
// Shared by the upload tests: a client signed in to the fake back end (cookie and device token).
#include <gtest/gtest.h>

#include "cloud/api.h"
#include "fakes/fake_backend.h"

namespace upload_test {

inline api::ApiClient signed_in_client(fakes::FakeBackend& backend, const std::string& user = "u1") {
  backend.add_user({user, user + "@example.com", "pw", nullptr});
  auto client = api::new_client(backend.origin()).value();
  auto login = api::login_with_password(client, user + "@example.com", "pw");
  EXPECT_TRUE(login) << api::api_error_debug(login.error());
  auto device = api::register_device(client, "123e4567-e89b-42d3-a456-426614174000", "BOOTH");
  EXPECT_TRUE(device) << api::api_error_debug(device.error());
  return client;
}

}  // namespace upload_test
