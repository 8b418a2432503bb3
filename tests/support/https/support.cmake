# The loopback HTTPS server and the test PKI use OpenSSL directly.
find_package(OpenSSL REQUIRED)
target_link_libraries(test_support PUBLIC OpenSSL::SSL OpenSSL::Crypto)
