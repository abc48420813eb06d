#pragma once
// The PCI functions and their configuration spaces as libpci reaches them:
// through this PC's sysfs tree (the root is a parameter) or from a dump
// in the text `lspci -x` writes. Domain 0 only, which is all a PCI BIOS
// knows; the other domains are named so that the user can be told.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "machine/config_space_source.h"
#include "posix/result.h"

struct pci_access;
struct pci_dev;

namespace machine::linux_hw {

class LibpciBus {
public:
    // The functions under <sysfs_root>/bus/pci.
    static posix::Result<std::unique_ptr<LibpciBus>> open_sysfs(const std::filesystem::path& sysfs_root);
    // The functions a dump file holds.
    static posix::Result<std::unique_ptr<LibpciBus>> open_dump(const std::filesystem::path& file);

    ~LibpciBus();
    LibpciBus(const LibpciBus&) = delete;
    LibpciBus& operator=(const LibpciBus&) = delete;

    struct Function {
        PciAddress at;
        pci_dev* device = nullptr;
    };
    // Domain 0, in bus, device, function order.
    const std::vector<Function>& functions() const { return functions_; }
    // The other domains that have functions, in ascending order.
    const std::vector<std::uint32_t>& other_domains() const { return other_domains_; }
    const Function* find(PciAddress at) const;

    // `width` 1, 2 or 4 at a register aligned to it. A read the system
    // cannot make gives all ones.
    std::uint32_t read(const Function& f, std::uint8_t reg, unsigned width) const;
    // False when the system refused the write.
    bool write(const Function& f, std::uint8_t reg, unsigned width, std::uint32_t value);

private:
    explicit LibpciBus(pci_access* access) : access_(access) {}
    static posix::Result<std::unique_ptr<LibpciBus>> open(unsigned method, const char* parameter,
                                                          const std::string& value);

    pci_access* access_;
    std::vector<Function> functions_;
    std::vector<std::uint32_t> other_domains_;
};

}  // namespace machine::linux_hw
