# An independent Modbus TCP server for the library's tests: unit 1 with known data.
# Usage: pymodbus_peer.py ADDRESS PORT. Prints "ready" once it listens.
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartTcpServer

address, port = sys.argv[1], int(sys.argv[2])
unit = ModbusSlaveContext(
    di=ModbusSequentialDataBlock(0, [1, 0, 1, 1, 0, 0, 0, 1, 0, 1] + [0] * 2000),
    co=ModbusSequentialDataBlock(0, [0] * 2000),
    hr=ModbusSequentialDataBlock(0, [0x0100 + n for n in range(200)]),
    ir=ModbusSequentialDataBlock(0, [0xA000 + n for n in range(200)]),
    zero_mode=True,
)
print("ready", flush=True)
StartTcpServer(context=ModbusServerContext(slaves={1: unit}, single=False), address=(address, port))
