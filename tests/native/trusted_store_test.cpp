// The store of a bundle, parsed in steps, against one read of the bundle's whole text: the
// same certificates, or the same refusal, wherever the steps' edges fall.
#include "net/trusted_store.hpp"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lib/warranty_lookup.hpp"

namespace tessaly {
namespace {

constexpr std::size_t kStep = net::kTrustedStoreStepBytes;

// What a bundle trusts: nothing (refused), or these certificates, each as its DER.
struct Trusted {
  bool refused = false;
  std::set<std::string> certificates;
  friend bool operator==(const Trusted&, const Trusted&) = default;
};

std::string der_of(X509* cert) {
  unsigned char* der = nullptr;
  const int size = i2d_X509(cert, &der);
  std::string out(reinterpret_cast<char*>(der), size > 0 ? size : 0);
  OPENSSL_free(der);
  return out;
}

// One read of the whole text, as libcurl reads a bundle it is given.
Trusted whole_read(const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> in(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(in.get(), nullptr, nullptr, nullptr);
  if (!infos) return {true, {}};
  Trusted t;
  for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
    if (X509* cert = sk_X509_INFO_value(infos, i)->x509) t.certificates.insert(der_of(cert));
  }
  sk_X509_INFO_pop_free(infos, X509_INFO_free);
  t.refused = t.certificates.empty();
  return t;
}

Trusted stepwise(const std::string& pem) {
  const auto store = net::trusted_store(pem, std::chrono::steady_clock::now() + std::chrono::minutes(1),
                                        [] { return false; });
  if (store.status == net::TrustedStore::Status::refused) return {true, {}};
  EXPECT_EQ(store.status, net::TrustedStore::Status::ready);
  Trusted t;
  if (!store.store) return t;
  STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store.store);
  for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
    if (X509* cert = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i))) {
      t.certificates.insert(der_of(cert));
    }
  }
  return t;
}

// The blocks of the built-in roots, each "-----BEGIN CERTIFICATE-----" to its END line.
std::vector<std::string> root_blocks() {
  const std::string roots = default_warranty_endpoint().ca_bundle_pem;
  std::vector<std::string> blocks;
  constexpr std::string_view kEnd = "-----END CERTIFICATE-----\n";
  for (std::size_t at = roots.find("-----BEGIN CERTIFICATE-----"); at != std::string::npos;
       at = roots.find("-----BEGIN CERTIFICATE-----", at)) {
    const std::size_t end = roots.find(kEnd, at) + kEnd.size();
    blocks.push_back(roots.substr(at, end - at));
    at = end;
  }
  return blocks;
}

// A comment line that brings `text` to `size` bytes (at least its own "#\n").
std::string padded_to(std::string text, std::size_t size) {
  const std::size_t pad = size > text.size() + 2 ? size - text.size() - 2 : 0;
  return text + "#" + std::string(pad, 'x') + "\n";
}

// Rows across the steps' edges: the built-in roots as they are and shifted, a block
// whose BEGIN line is cut by an edge, a block without its END line (closed, in one read,
// by the next block's END line) with the next block's BEGIN line on either side of an
// edge, a long line (read in pieces) and a damaged block past an edge.
TEST(TrustedStore, HoldsWhatOneReadOfTheWholeTextGives) {
  const std::vector<std::string> blocks = root_blocks();
  ASSERT_GT(blocks.size(), 20u);
  struct Row {
    std::string why;
    std::string pem;
  };
  std::vector<Row> rows;
  const std::string roots = default_warranty_endpoint().ca_bundle_pem;
  rows.push_back({"the built-in roots", roots});
  for (const std::size_t shift : {1, 9, 27, 28, 100, 777, 1500}) {
    rows.push_back({"the roots after " + std::to_string(shift) + " bytes",
                    padded_to("", shift) + roots});
  }
  // A comment, then blocks so that a block's BEGIN line starts at `at`; with `cut_end`, the
  // block before it has no END line.
  constexpr std::string_view kEnd = "-----END CERTIFICATE-----\n";
  auto with_block_at = [&](std::size_t at, bool cut_end) {
    std::string text;
    std::size_t i = 0;
    while (i == 0 || text.size() + blocks[i].size() + 2 <= at) text += blocks[i++];
    if (cut_end) text.erase(text.size() - kEnd.size());
    text = padded_to("", at - text.size()) + text;
    for (std::size_t n = 0; n < 4; ++n) text += blocks[i + n];
    return text;
  };
  for (const std::size_t at : {kStep - 200, kStep - 28, kStep - 27, kStep - 20, kStep - 11,
                               kStep - 1, kStep, kStep + 1, kStep + 16, kStep + 500}) {
    rows.push_back({"a BEGIN line at " + std::to_string(at), with_block_at(at, false)});
  }
  for (const std::size_t at : {kStep - 600, kStep - 1, kStep + 16, kStep + 300, kStep + 516,
                               kStep + 800, kStep + 1200, 3 * kStep + 100}) {
    rows.push_back({"a block without its END line, the next BEGIN at " + std::to_string(at),
                    with_block_at(at, true)});
  }
  for (const std::size_t at : {kStep - 300, kStep - 254, kStep - 100, kStep + 10}) {
    std::string text = padded_to(blocks[0], at);
    text.pop_back();  // the comment runs on into the next block's BEGIN line
    rows.push_back({"a long line running into a BEGIN line at " + std::to_string(at),
                    text + " " + blocks[1] + blocks[2]});
  }
  std::string damaged = with_block_at(kStep + 100, false);
  damaged.replace(damaged.find('\n', kStep + 200) + 1, 4, "!*!*");
  rows.push_back({"a damaged block past an edge", damaged});

  for (const Row& row : rows) {
    const Trusted whole = whole_read(row.pem);
    const Trusted steps = stepwise(row.pem);
    EXPECT_EQ(steps.refused, whole.refused) << row.why;
    EXPECT_EQ(steps.certificates.size(), whole.certificates.size()) << row.why;
    EXPECT_TRUE(steps == whole) << row.why;
  }
}

}  // namespace
}  // namespace tessaly
