// CLBlast anchor rows. The program's result is c[i * n + j] = row j of a dot column i of b with
// row-major a and b, that is (a b) transposed. Read column-major, the row-major buffers of a
// and b are their transposes and c is (a b) itself, so SGEMM runs column-major with both
// inputs transposed back.
#include "clblast_rows.h"

#include <clblast.h>

#include <string>

#include "bench_session.h"
#include "host/matrix.h"
#include "opencl/buffers.h"
#include "opencl/compute_state.h"

namespace {

bool clblastMultiply(const DeviceOperands& operands) {
  const auto n = static_cast<std::size_t>(operands.n);
  cl_command_queue queue = computeState.queue;
  const clblast::StatusCode status =
      clblast::Gemm<float>(clblast::Layout::kColMajor, clblast::Transpose::kYes,
                           clblast::Transpose::kYes, n, n, n, 1.0F, operands.bufferA, 0, n,
                           operands.bufferB, 0, n, 0.0F, operands.bufferC, 0, n, &queue, nullptr);
  return status == clblast::StatusCode::kSuccess && clFinish(queue) == CL_SUCCESS;
}

void clblastThroughput(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const HostCase& host = hostCase(n);
  DeviceCase device;
  // SGEMM may read c even with beta 0, so its buffer is readable as well.
  if (!openDeviceCase(host, device, CL_MEM_READ_WRITE)) {
    closeDeviceCase(device);
    failRow(state, "device set-up failed");
    return;
  }
  // The first call compiles CLBlast's kernels for this device.
  bool ok = clblastMultiply(device.operands);
  for ([[maybe_unused]] auto _ : state) {
    ok &= clblastMultiply(device.operands);
  }
  ok &= readBuffer(device.operands.bufferC, matrixBytes(n), device.result.data());
  closeDeviceCase(device);
  finishThroughputRow(state, ok, "CLBlast SGEMM failed", host, device.result, "CLBlast");
}

}  // namespace

void registerClblastRows(const std::vector<std::int32_t>& orders) {
  registerThroughputRow("CLBlastSgemm", "CLBlast SGEMM", RowPeak::kDevice, clblastThroughput,
                        orders);
}
