#include "lib/warranty_lookup.hpp"

// Placeholder until the HTTPS client lands: every look-up finds no service.
namespace tessaly {

WarrantyEndpoint default_warranty_endpoint() {
  return {std::string("https://") + TESSALY_WARRANTY_HOST + "/api/v1/warranty", {}, 12000};
}

void lookup_warranty(LookupArgs, const WarrantyEndpoint&,
                     std::function<void(std::expected<WarrantyLookup, std::string>)> done) {
  done(std::unexpected(std::string("保修查询服务暂未连接")));
}

}  // namespace tessaly
