// The entry of a layer check: the layer's own objects are what is being linked.
int main() { return 0; }
