# A Modbus TCP client beside the gateway's other clients: reads the module information
# (input registers 1001-1005) of one unit ROUNDS times and prints the model code of each answer.
# Usage: pymodbus_client.py ADDRESS PORT UNIT ROUNDS
import sys

from pymodbus.client import ModbusTcpClient

address, port, unit, rounds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
client = ModbusTcpClient(address, port=port, timeout=5)
if not client.connect():
    print("cannot connect", flush=True)
    sys.exit(1)
for _ in range(rounds):
    reply = client.read_input_registers(1000, 5, slave=unit)
    print("error" if reply.isError() else reply.registers[0], flush=True)
client.close()
