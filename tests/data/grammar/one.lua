-- one.lua: analyses one sentence with the network MAIN and prints its answer
SetText("好雨知时节，当春乃发生。")
RunFSA("MAIN")
print(GetReturn())
