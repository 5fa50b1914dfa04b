// The warp model as an Oclgrind plugin: it counts, per work-item, the instructions issued
// (a vector instruction as one per element, as a GPU that runs work-items as lanes issues it)
// and the multiply-adds (fma, mad and llvm.fmuladd calls, and each fmul whose product an fadd,
// fsub or such a call adds; per element), then cuts each group into warps of 32 and of 64
// consecutive work-items and prints, when a launch ends, one line per width to standard error:
//
//   warp model: KERNEL L0xL1xL2 W=32 groups=G warps=N mad_warps=M busiest/mean=R mads=A
//   lane_slots=S mads/slot=F
//
// (one line). Loaded by Oclgrind from OCLGRIND_PLUGINS, or the oclgrind command's --plugins.
// Oclgrind runs each group on one worker thread, so a group's counts are that thread's own and
// only a finished group's tally takes the lock.
#include <oclgrind/Context.h>
#include <oclgrind/Kernel.h>
#include <oclgrind/KernelInvocation.h>
#include <oclgrind/Plugin.h>
#include <oclgrind/WorkGroup.h>
#include <oclgrind/WorkItem.h>

#include <llvm/IR/DerivedTypes.h>
#include <llvm/IR/Function.h>
#include <llvm/IR/Instructions.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "warp_model/warp_tally.h"

namespace {

constexpr std::size_t kWarpWidths[] = {32, 64};
constexpr std::size_t kWidthCount = sizeof(kWarpWidths) / sizeof(kWarpWidths[0]);

// What one instruction costs a lane, worked out once per instruction and thread.
struct InstructionCost {
  std::uint64_t issued = 1;
  std::uint64_t multiplyAdds = 0;
};

// The group a worker thread runs, lane by linear local id.
struct GroupLanes {
  const oclgrind::WorkGroup* group = nullptr;
  oclgrind::Size3 size;
  std::vector<std::uint64_t> issued;
  std::vector<std::uint64_t> multiplyAdds;
  std::unordered_map<const llvm::Instruction*, InstructionCost> costs;
};

thread_local GroupLanes lanes;

// The launch's tallies, one per warp width.
struct WarpModelState {
  std::mutex mutex;
  WarpTally tallies[kWidthCount];
  // An instruction from a group its thread was not running: the counts would be wrong.
  bool strayInstruction = false;
};

std::uint64_t elementsOf(const llvm::Type* type) {
  const auto* vector = llvm::dyn_cast<llvm::FixedVectorType>(type);
  return vector != nullptr ? vector->getNumElements() : 1;
}

// fma(), mad() and the intrinsic that clang writes for a contracted a * b + c.
bool isMultiplyAddCall(const llvm::Instruction& instruction) {
  const auto* call = llvm::dyn_cast<llvm::CallInst>(&instruction);
  const llvm::Function* callee = call != nullptr ? call->getCalledFunction() : nullptr;
  if (callee == nullptr) {
    return false;
  }
  const llvm::StringRef name = callee->getName();
  return name.startswith("llvm.fmuladd.") || name.startswith("llvm.fma.") ||
         name.startswith("_Z3fma") || name.startswith("_Z3mad");
}

// Whether a product is added: an fadd or fsub of it, or the addend of a multiply-add call.
bool productIsAdded(const llvm::Instruction& product) {
  for (const llvm::User* user : product.users()) {
    const auto* instruction = llvm::dyn_cast<llvm::Instruction>(user);
    if (instruction == nullptr) {
      continue;
    }
    const unsigned opcode = instruction->getOpcode();
    if (opcode == llvm::Instruction::FAdd || opcode == llvm::Instruction::FSub) {
      return true;
    }
    if (isMultiplyAddCall(*instruction) &&
        llvm::cast<llvm::CallInst>(instruction)->getArgOperand(2) == &product) {
      return true;
    }
  }
  return false;
}

InstructionCost costOf(const llvm::Instruction& instruction) {
  InstructionCost cost;
  // A store or a call that returns nothing issues as wide as the widest value it takes.
  if (instruction.getType()->isVoidTy()) {
    for (const llvm::Value* operand : instruction.operand_values()) {
      cost.issued = std::max(cost.issued, elementsOf(operand->getType()));
    }
  } else {
    cost.issued = elementsOf(instruction.getType());
  }
  if (isMultiplyAddCall(instruction) ||
      (instruction.getOpcode() == llvm::Instruction::FMul && productIsAdded(instruction))) {
    cost.multiplyAdds = elementsOf(instruction.getType());
  }
  return cost;
}

void beginGroup(const oclgrind::WorkGroup* group) {
  lanes.group = group;
  lanes.size = group->getGroupSize();
  const std::size_t items = lanes.size.x * lanes.size.y * lanes.size.z;
  lanes.issued.assign(items, 0);
  lanes.multiplyAdds.assign(items, 0);
  // A later program's instructions may reuse an earlier one's addresses.
  lanes.costs.clear();
}

void countInstruction(WarpModelState& state, const oclgrind::WorkItem* item,
                      const llvm::Instruction* instruction) {
  if (item->getWorkGroup() != lanes.group) {
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.strayInstruction = true;
    return;
  }
  auto found = lanes.costs.find(instruction);
  if (found == lanes.costs.end()) {
    found = lanes.costs.emplace(instruction, costOf(*instruction)).first;
  }
  const oclgrind::Size3 id = item->getLocalID();
  const std::size_t lane = id.x + lanes.size.x * (id.y + lanes.size.y * id.z);
  if (lane < lanes.issued.size()) {
    lanes.issued[lane] += found->second.issued;
    lanes.multiplyAdds[lane] += found->second.multiplyAdds;
  }
}

void completeGroup(WarpModelState& state) {
  WarpTally group[kWidthCount];
  for (std::size_t w = 0; w < kWidthCount; ++w) {
    addGroupWarps(lanes.issued.data(), lanes.multiplyAdds.data(), lanes.issued.size(),
                  kWarpWidths[w], group[w]);
  }
  lanes.group = nullptr;
  const std::lock_guard<std::mutex> lock(state.mutex);
  for (std::size_t w = 0; w < kWidthCount; ++w) {
    mergeWarpTally(group[w], state.tallies[w]);
  }
}

void reportLaunch(WarpModelState& state, const oclgrind::KernelInvocation* invocation) {
  const std::lock_guard<std::mutex> lock(state.mutex);
  const oclgrind::Size3 size = invocation->getLocalSize();
  const std::string& name = invocation->getKernel()->getName();
  if (state.strayInstruction) {
    std::fprintf(stderr,
                 "warp model: %s: an instruction came from a group its thread was not "
                 "running; no figures\n",
                 name.c_str());
  }
  for (std::size_t w = 0; w < kWidthCount && !state.strayInstruction; ++w) {
    const WarpTally& tally = state.tallies[w];
    std::fprintf(stderr,
                 "warp model: %s %zux%zux%zu W=%zu groups=%" PRIu64 " warps=%" PRIu64
                 " mad_warps=%" PRIu64 " busiest/mean=%.3f mads=%" PRIu64 " lane_slots=%" PRIu64
                 " mads/slot=%.4f\n",
                 name.c_str(), size.x, size.y, size.z, kWarpWidths[w], tally.groups, tally.warps,
                 tally.warpsWithMultiplyAdds, tally.busiestOverMean, tally.multiplyAdds,
                 tally.laneSlots, multiplyAddsPerLaneSlot(tally));
    state.tallies[w] = WarpTally();
  }
  state.strayInstruction = false;
}

// Oclgrind's interface: each hook hands its event to the functions above.
class WarpModel final : public oclgrind::Plugin {
 public:
  explicit WarpModel(const oclgrind::Context* context) : oclgrind::Plugin(context) {}

  void workGroupBegin(const oclgrind::WorkGroup* workGroup) override { beginGroup(workGroup); }
  void instructionExecuted(const oclgrind::WorkItem* workItem, const llvm::Instruction* instruction,
                           const oclgrind::TypedValue& /*result*/) override {
    countInstruction(state_, workItem, instruction);
  }
  void workGroupComplete(const oclgrind::WorkGroup* /*workGroup*/) override {
    completeGroup(state_);
  }
  void kernelEnd(const oclgrind::KernelInvocation* invocation) override {
    reportLaunch(state_, invocation);
  }
  [[nodiscard]] bool isThreadSafe() const override { return true; }

 private:
  WarpModelState state_;
};

WarpModel* plugin = nullptr;

}  // namespace

// The entry points Oclgrind looks up in a plugin library.
extern "C" void initializePlugins(oclgrind::Context* context) {
  plugin = new WarpModel(context);
  context->registerPlugin(plugin);
}

extern "C" void releasePlugins(oclgrind::Context* context) {
  context->unregisterPlugin(plugin);
  delete plugin;
  plugin = nullptr;
}
