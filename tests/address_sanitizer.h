// Defines VANTREL_ADDRESS_SANITIZER when the tests are built with the address sanitizer,
// which reserves more address space than the limits some tests set on a child.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VANTREL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTREL_ADDRESS_SANITIZER 1
#endif
#endif
