# The file digests of "id.calc.0001", over OpenSSL's libcrypto.
find_package(OpenSSL REQUIRED)
target_sources(HvBase PRIVATE ${CMAKE_CURRENT_LIST_DIR}/hashing/CalcObject.cpp)
target_link_libraries(HvBase PRIVATE OpenSSL::Crypto)
